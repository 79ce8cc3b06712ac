/*
 * Builds the rows of the editor's lists as widgets. MakeListRow lays out a loose row with its
 * picture and text, AddRowImage adds command pictures to it, and PutInto hands the finished row to
 * the list. RowOf leads from such a picture back to its row, whose UPSIndex gives the array entry.
 */
#include "editor/list_rows.h"

#include "common/config/ini_structure.h"
#include "editor/form_setup.h"
#include "editor/page_controls.h"
#include "gui/find_parent.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"
#include "gui/tooltip.h"
#include "gui/widget_hint.h"

#include <QLabel>
#include <QListWidget>

namespace {

constexpr QSize ROW_PICTURE_SIZE{46, 46};
constexpr int ROW_HEIGHT = 64;

} // namespace

// The name counts the rows already in the list, so a row has to be put in before the next one is
// made: with 3 rows in, the new one is TListBoxItem3.
TListBoxItem::TListBoxItem(QListWidget* list, int index) : UPSIndex(index) {
    setObjectName(QStringLiteral("TListBoxItem%1").arg(list->count()));
    setFixedHeight(ROW_HEIGHT);
}

// The list takes over the widget here; until then the row has no parent and belongs to the caller.
// Its width has to be fixed by now, as the size hint copies it.
void TListBoxItem::PutInto(QListWidget* list) {
    Item = new QListWidgetItem(list);
    Item->setSizeHint(QSize(width(), ROW_HEIGHT));
    list->setItemWidget(Item, this);
}

TListBoxItem* MakeListRow(QListWidget* list, int index, const QPixmap& picture,
                          const QString (&lines)[3], int buttons, int width) {
    auto* row = new TListBoxItem(list, index);
    row->setFixedWidth(width);
    row->Picture = new QLabel(row);
    row->Picture->setObjectName(QStringLiteral("image_device"));
    row->Picture->setGeometry(9, 9, ROW_PICTURE_SIZE.width(), ROW_PICTURE_SIZE.height());
    row->Picture->setAlignment(Qt::AlignCenter);
    row->Picture->setStyleSheet(QStringLiteral("background: #00aef0; border-radius: 6px;"));
    row->Picture->setPixmap(picture);
    const char* names[] = {"name_device", "info_device", "connect_device"};
    const int tops[] = {0, 22, 44};
    const int heights[] = {22, 22, 20};
    for (int i = 0; i < 3; ++i) {
        // With a width of 580 and 100 kept for buttons, the text gets 580 - 64 - 100 = 416 pixels.
        // The heights 22 + 22 + 20 fill the row's 64.
        row->Lines[i] =
            MakeControl<QLabel>(row, names[i], {64, tops[i], width - 64 - buttons, heights[i]});
        row->Lines[i]->setText(lines[i]);
        row->Lines[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    row->Lines[0]->setFont(PixelFont(QStringLiteral("Tahoma"), 15, true));
    return row;
}

PictureButton* AddRowImage(TFormSetup* form, TListBoxItem* row, const char* name,
                           const QString& picture, int x, int hint) {
    auto* image = new PictureButton(row);
    image->setObjectName(QString::fromLatin1(name));
    image->setGeometry(x, 9, ROW_PICTURE_SIZE.width(), ROW_PICTURE_SIZE.height());
    image->setCursor(Qt::PointingHandCursor);
    image->SetPicture(RenderPicture(picture, ROW_PICTURE_SIZE));
    image->SetHoverPicture(RenderPicture(picture, ROW_PICTURE_SIZE, ArgbColor(COLOR_BYPASS)));
    // Hover handlers of the row: the hint only while tooltips are on.
    image->OnMouseEnter = [form, hint](QWidget* sender) {
        if (!INICopy.System.Tooltip || !form->FormTooltip) return;
        // Fetched on hover, so a row built before a change of language still shows the new text.
        SetWidgetHint(sender, UiText(hint));
        form->FormTooltip->HintEnter(sender);
    };
    image->OnMouseLeave = [form](QWidget* sender) {
        if (INICopy.System.Tooltip && form->FormTooltip) form->FormTooltip->HintExit(sender);
    };
    return image;
}

TListBoxItem* RowOf(QWidget* image) {
    // The class is searched by its name as a string, so renaming TListBoxItem means changing it
    // here too.
    return qobject_cast<TListBoxItem*>(FindParentOfClass(image, QStringLiteral("TListBoxItem")));
}
