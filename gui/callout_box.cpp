/*
 * Draws body and tip as one outline in the fill colour. The setters store a value and ask for a
 * repaint, and painting takes the tip from TipPoint(), so the drawn point and the one callers read
 * agree.
 */
#include "gui/callout_box.h"

#include "gui/state_colors.h"

#include <QPainter>
#include <QPainterPath>

CalloutBox::CalloutBox(QWidget* parent) : QWidget(parent), Fill(ArgbColor(COLOR_TOOLTIP)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void CalloutBox::SetColor(const QColor& fill) {
    Fill = fill;
    update();
}

void CalloutBox::SetCalloutPosition(Side side) {
    TipSide = side;
    update();
}

void CalloutBox::SetCalloutOffset(int offset) {
    Offset = offset;
    update();
}

QPoint CalloutBox::TipPoint() const {
    // The tip is centred over its base: offset 8 and width 20 give x = 18.
    const int x = Offset + TipWidth / 2;
    return TipSide == Side::Top ? QPoint(x, 0) : QPoint(x, height() - 1);
}

void CalloutBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel outline inside the widget.
    QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPointF tip = TipPoint();
    qreal base;
    if (TipSide == Side::Top) {
        body.setTop(body.top() + Length);
        base = body.top();
    } else {
        body.setBottom(body.bottom() - Length);
        base = body.bottom();
    }
    QPainterPath outline;
    outline.addRoundedRect(body, 4, 4);
    QPainterPath pointer;
    pointer.moveTo(Offset, base);
    pointer.lineTo(tip);
    pointer.lineTo(Offset + TipWidth, base);
    pointer.closeSubpath();
    // Uniting the shapes removes the line where pointer and body meet.
    outline = outline.united(pointer);
    painter.setPen(QPen(Fill.darker(140), 1));
    painter.setBrush(Fill);
    painter.drawPath(outline);
}
