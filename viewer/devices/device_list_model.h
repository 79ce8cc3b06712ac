// The device list as a Qt model, and the two views' filters: a view shows the items of its
// own kind (local or remote), whatever words their texts hold.
#pragma once

#include "viewer/devices/device_list.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <vector>

inline constexpr int ROLE_DETAIL = Qt::UserRole + 1;
inline constexpr int ROLE_INDEX = Qt::UserRole + 2; // index in DeviceList
inline constexpr int ROLE_LOCAL = Qt::UserRole + 3; // a local item

class TDeviceListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    explicit TDeviceListModel(std::vector<TUPSData>& list, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The list was rebuilt.
    void Reset();
    // Items' texts or icons changed.
    void Refresh();

  private:
    std::vector<TUPSData>& items;
};

class TDeviceFilter : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    TDeviceFilter(TDeviceListModel* source, bool local, QObject* parent = nullptr);

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

  private:
    bool local;
};

// Draws an item as its 42 x 42 icon, the name and the detail below it.
class TDeviceItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
