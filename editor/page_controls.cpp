#include "editor/page_controls.h"

#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"

PictureButton* MakeCommandImage(QWidget* parent, const char* name, const char* picture,
                                QPoint place) {
    constexpr QSize size{48, 48};
    auto* image = MakeControl<PictureButton>(parent, name, QRect(place, size));
    const QString file = QString::fromLatin1(picture);
    image->SetPicture(RenderPicture(file, size));
    image->SetHoverPicture(RenderPicture(file, size, ArgbColor(COLOR_BYPASS)));
    return image;
}
