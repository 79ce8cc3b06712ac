/*
 * Paints the widget's rectangle in one colour, with a chosen set of corners rounded. The setters
 * keep colour, radius and corner mask, and painting builds the shape anew from them.
 */
#include "gui/flow_block.h"

#include "gui/state_colors.h"

#include <QPainter>
#include <QPainterPath>

FlowBlock::FlowBlock(QWidget* parent) : QWidget(parent), Fill(ArgbColor(COLOR_NORMAL)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void FlowBlock::SetColor(const QColor& fill) {
    if (fill == Fill) return; // the refresh sets every block each second; repaint only on a change
    Fill = fill;
    update();
}

void FlowBlock::SetCornerRadius(int pixels) {
    Radius = pixels;
    update();
}

// The mask is a sum of CORNER bits: 5 rounds both left corners. It shows only with a radius above
// 0.
void FlowBlock::SetRoundedCorners(unsigned corners) {
    if (corners == Corners) return;
    Corners = corners;
    update();
}

namespace {

// The rectangle with a quarter circle of radius r at each corner named in rounded.
QPainterPath CornerPath(const QRectF& r, qreal radius, unsigned rounded) {
    // A corner that is not named gets radius 0, so the lines on either side meet in a square
    // corner.
    auto at = [&](unsigned c) { return (rounded & c) ? radius : 0.0; };
    qreal tl = at(FlowBlock::TOP_LEFT), tr = at(FlowBlock::TOP_RIGHT);
    qreal bl = at(FlowBlock::BOTTOM_LEFT), br = at(FlowBlock::BOTTOM_RIGHT);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Qt counts angles counter-clockwise from 3 o'clock, so a sweep of -90 follows the clockwise
    // outline. With width 100 and radius 10, the top line stops at x = 90 and this arc ends at
    // (100, 10).
    path.arcTo(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr, 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(r.left(), r.top(), 2 * tl, 2 * tl, 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

void FlowBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Fill);
    if (Radius > 0 && Corners) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPath(CornerPath(rect(), Radius, Corners));
    } else {
        painter.drawRect(rect());
    }
}
