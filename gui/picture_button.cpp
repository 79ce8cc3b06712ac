/*
 * Paints one picture, chosen by hover state, or two blended ones during a swap. Mouse events set
 * Hovered and Pressed, and painting and click detection read them.
 */
#include "gui/picture_button.h"

#include "gui/animations.h"
#include "gui/widget_hint.h"

#include <QMouseEvent>
#include <QPainter>

PictureButton::PictureButton(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void PictureButton::SetPicture(const QPixmap& picture) {
    Normal = picture;
    // Dropping the old picture ends a visible fade at once, even if the animation still changes
    // Blend.
    Previous = QPixmap();
    Blend = 1.0;
    update();
}

void PictureButton::SetHoverPicture(const QPixmap& picture) {
    Hover = picture;
    update();
}

void PictureButton::SwapPicture(const QPixmap& picture, int ms) {
    Previous = Normal;
    Normal = picture;
    AnimateValue(
        this, "swap", 0.0, 1.0, ms,
        [this](qreal v) {
            Blend = v;
            // Once the fade is over the old picture is released, and painting goes back to a
            // single draw.
            if (v >= 1.0) Previous = QPixmap();
            update();
        },
        {}, 0, QEasingCurve::Linear);
}

QString PictureButton::Hint() const {
    return WidgetHint(this);
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled()) painter.setOpacity(0.6);
    // During a swap under the mouse, the fade leads to the hover picture if there is one.
    const QPixmap& shown = Hovered && !Hover.isNull() ? Hover : Normal;
    if (!Previous.isNull() && Blend < 1.0) {
        const qreal base = painter.opacity();
        // At Blend 0.25 the old picture has 75 % and the new one 25 %; on a disabled button, 45 %
        // and 15 %.
        painter.setOpacity(base * (1.0 - Blend));
        painter.drawPixmap(rect(), Previous);
        painter.setOpacity(base * Blend);
    }
    painter.drawPixmap(rect(), shown);
}

void PictureButton::enterEvent(QEnterEvent*) {
    Hovered = true;
    update();
    if (OnMouseEnter) OnMouseEnter(this);
}

void PictureButton::leaveEvent(QEvent*) {
    Hovered = false;
    Pressed = false;
    update();
    if (OnMouseLeave) OnMouseLeave(this);
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Pressed = true;
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        Pressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
    // Cleared before the signal, so a slot that opens a dialog does not leave the button pressed.
    Pressed = false;
    if (click) emit clicked();
}
