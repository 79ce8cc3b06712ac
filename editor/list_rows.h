// The rows of the editor's lists (devices, recipients): a picture, three lines of text and
// the row's command pictures, with the hover hints of the device list.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QString>

class PictureButton;
class QLabel;
class QListWidget;
class QListWidgetItem;
class TFormSetup;

// A row of a list; its UPSIndex is the index of its entry in its array.
class TListBoxItem : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int UPSIndex MEMBER UPSIndex)

  public:
    TListBoxItem(QListWidget* list, int index);
    // Makes the row the list's next one, once its parts are in place.
    void PutInto(QListWidget* list);
    int UPSIndex = 0;
    QListWidgetItem* Item = nullptr;
    QLabel* Picture = nullptr;
    QLabel* Lines[3] = {};
};

inline constexpr int LIST_ROW_WIDTH = 580;

// A row for entry index of list with its picture (40 x 40) and the lines "name_device",
// "info_device" and "connect_device", leaving room for buttons pixels of command pictures at
// its right end; not yet in the list.
TListBoxItem* MakeListRow(QListWidget* list, int index, const QPixmap& picture,
                          const QString (&lines)[3], int buttons, int width = LIST_ROW_WIDTH);
// A command picture of the row at x, whose hover shows text hint while tooltips are on.
PictureButton* AddRowImage(TFormSetup* form, TListBoxItem* row, const char* name,
                           const QString& picture, int x, int hint);
// The row of one of its command pictures; null when image is in none.
TListBoxItem* RowOf(QWidget* image);
