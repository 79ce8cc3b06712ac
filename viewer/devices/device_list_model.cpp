/*
 * Presents the shared device vector to Qt's views. TDeviceListModel reads the vector by reference
 * and answers per role, TDeviceFilter passes on the rows of one kind, and TDeviceItemDelegate
 * paints what the roles return. Whoever changes the vector must call Reset after a rebuild or
 * Refresh after edits in place, as the model can't notice either by itself.
 */
#include "viewer/devices/device_list_model.h"

#include "gui/fonts.h"
#include "gui/pictures.h"

#include <QPainter>

namespace {
constexpr int ITEM_HEIGHT = 54;
constexpr int ICON_MARGIN = 6;
} // namespace

TDeviceListModel::TDeviceListModel(std::vector<TUPSData>& list, QObject* parent)
    : QAbstractListModel(parent), items(list) {}

int TDeviceListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(items.size());
}

QVariant TDeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TUPSData& item = items[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return item.UPSName;
    case ROLE_DETAIL:
        return item.UPSDetail;
    case Qt::DecorationRole:
        return ListIcon(item.UPSImage);
    case ROLE_INDEX:
        // Survives filtering: with three local items first, row 0 of the remote view still gives 3
        // here.
        return index.row();
    case ROLE_LOCAL:
        return IsLocalKind(item.Type);
    default:
        return {};
    }
}

// Makes the views drop their old indexes and read the row count again, so it must follow every
// change in the number of items.
void TDeviceListModel::Reset() {
    beginResetModel();
    endResetModel();
}

void TDeviceListModel::Refresh() {
    // An empty list would give a last row of -1, hence the test.
    if (!items.empty()) emit dataChanged(index(0), index(rowCount() - 1));
}

TDeviceFilter::TDeviceFilter(TDeviceListModel* source, bool localItems, QObject* parent)
    : QSortFilterProxyModel(parent), local(localItems) {
    setSourceModel(source);
}

bool TDeviceFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
    return sourceModel()->index(row, 0, parent).data(ROLE_LOCAL).toBool() == local;
}

void TDeviceItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    p->save();
    QRect r = option.rect;
    // Selection is tested first and so wins over hovering.
    if (option.state & QStyle::State_Selected)
        p->fillRect(r, QColor(0xD6, 0xEB, 0xF8));
    else if (option.state & QStyle::State_MouseOver)
        p->fillRect(r, QColor(0xF0, 0xF6, 0xFB));
    QPixmap icon = index.data(Qt::DecorationRole).value<QPixmap>();
    // Centres the icon vertically: a 54 pixel row leaves (54 - 42) / 2 = 6 above it.
    QRect iconRect(r.left() + ICON_MARGIN, r.top() + (r.height() - LIST_ICON_SIZE.height()) / 2,
                   LIST_ICON_SIZE.width(), LIST_ICON_SIZE.height());
    if (!icon.isNull()) p->drawPixmap(iconRect, icon);
    QRect text = r.adjusted(iconRect.right() + ICON_MARGIN, 4, -4, -4);
    p->setPen(QColor(0x20, 0x20, 0x20));
    p->setFont(PixelFont("Tahoma", 15, true));
    p->drawText(text, Qt::AlignTop | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
    p->setPen(QColor(0x60, 0x60, 0x60));
    p->setFont(PixelFont("Tahoma", 11));
    // Eliding measures with the painter's current font, so the small font must be set before this.
    QString detail = p->fontMetrics().elidedText(index.data(ROLE_DETAIL).toString(), Qt::ElideRight,
                                                 text.width());
    p->drawText(text, Qt::AlignBottom | Qt::AlignLeft, detail);
    p->setPen(QColor(0xE0, 0xE0, 0xE0));
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->restore();
}

QSize TDeviceItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), ITEM_HEIGHT};
}
