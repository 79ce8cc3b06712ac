/*
 * Builds the pieces that the companion's windows have in common and holds a few window helpers.
 * Each builder creates its widgets under the given parent, which owns them, and names and places
 * them with fixed coordinates. Pictures are rendered at the size of the control that shows them.
 * The returned pointer is for later use, such as setting a text or connecting a signal, not for
 * deleting.
 */
#include "companion/form_parts.h"

#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"
#include "gui/widget_hint.h"

#include <QLabel>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace {

constexpr QSize BANNER_PICTURE{FORM_WIDTH, LOGO_PANEL_HEIGHT};

} // namespace

// The title comes back without text; each form sets its own, the dialogs whenever they are shown.
QLabel* AddLogoPanel(QWidget* form) {
    auto* panel = new QWidget(form);
    panel->setObjectName("PanelLogo");
    panel->setGeometry(0, 0, FORM_WIDTH, LOGO_PANEL_HEIGHT);
    auto* logo = new QLabel(panel);
    logo->setObjectName("ImageLogo");
    logo->setGeometry(0, 0, FORM_WIDTH, LOGO_PANEL_HEIGHT);
    logo->setPixmap(RenderPicture("wardusr_banner", BANNER_PICTURE));
    auto* title = new QLabel(panel);
    title->setObjectName("LabelTitle");
    // Starts at 64 and is 400 - 74 = 326 wide, so it ends at 390 and leaves 10 pixels free on the
    // right.
    title->setGeometry(64, 0, FORM_WIDTH - 74, LOGO_PANEL_HEIGHT);
    title->setFont(PixelFont("Tahoma", 17, true));
    title->setStyleSheet("color: white;");
    title->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    return title;
}

PictureButton* AddPictureButton(QWidget* parent, const char* objectName, const char* picture,
                                const QRect& geometry, const QString& hint) {
    auto* button = new PictureButton(parent);
    button->setObjectName(objectName);
    button->setGeometry(geometry);
    button->SetPicture(RenderPicture(picture, geometry.size()));
    // The same picture in another colour, rendered now so that hovering only has to swap the two.
    button->SetHoverPicture(RenderPicture(picture, geometry.size(), ArgbColor(COLOR_BYPASS)));
    button->setCursor(Qt::PointingHandCursor);
    SetWidgetHint(button, hint);
    return button;
}

QLabel* AddNavigationImage(QWidget* form, const QRect& geometry) {
    auto* image = new QLabel(form);
    image->setObjectName("ImageNavigationMain");
    image->setGeometry(geometry);
    image->setPixmap(RenderPicture("wardusr_navigation", geometry.size()));
    return image;
}

// With n = 42 the result is the first text, " 42 " and the second text.
QString TipAround(int before, int n, int after) {
    return UiText(before) + " " + QString::number(n) + " " + UiText(after);
}

QMessageBox::StandardButton CompanionBox(QMessageBox::Icon icon, const QString& caption,
                                         const QString& text,
                                         QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons);
    box.setObjectName("CompanionBox");
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec() waits for the answer but keeps handling events, so timers and tray changes go on
    // while the box is open.
    return QMessageBox::StandardButton(box.exec());
}

// The window needs its final size before this call. On a free area of 1920 by 1040 at 0,0 the
// centre is 959,519; a 400 by 267 window has its centre at 199,133 and so moves to 760,386.
// Without a screen it stays where it is.
void CentreOnScreen(QWidget* window) {
    if (QScreen* screen = window->screen()) {
        QRect area = screen->availableGeometry();
        window->move(area.center() - window->rect().center());
    }
}

// Also makes a hidden window visible, and the window's showEvent runs again.
void SetTopMost(QWidget* window, bool on) {
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    window->show(); // changing a window flag hides the window
}
