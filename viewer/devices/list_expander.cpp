/*
 * Draws the header bar and reports clicks on it, but doesn't change its own state: clicked is only
 * a signal, and whoever handles it must call SetExpanded and show or hide the list. Both setters
 * store the value and schedule a repaint.
 */
#include "viewer/devices/list_expander.h"

#include "gui/fonts.h"
#include "viewer/layout_table.h"

#include <QMouseEvent>
#include <QPainter>

TListExpander::TListExpander(QWidget* parent) : QWidget(parent) {
    // paintEvent sets no font, so the title is drawn with this one.
    setFont(PixelFont("Tahoma", 15, true));
}

void TListExpander::SetTitle(const QString& text) {
    title = text;
    update();
}

void TListExpander::SetExpanded(bool open) {
    expanded = open;
    update();
}

void TListExpander::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect header(0, 0, width(), EXPANDER_HEADER);
    p.fillRect(header, QColor(0xE8, 0xE8, 0xE8));
    p.setPen(QColor(0xC8, 0xC8, 0xC8));
    p.drawLine(header.bottomLeft(), header.bottomRight());
    // An arrow that points down while open.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x50, 0x50, 0x50));
    // The arrow is centred at x = 14 and the title starts at 28, clear of it.
    QPointF c(14, EXPANDER_HEADER / 2.0);
    if (expanded)
        p.drawPolygon(
            QPolygonF{{c.x() - 5, c.y() - 3}, {c.x() + 5, c.y() - 3}, {c.x(), c.y() + 4}});
    else
        p.drawPolygon(
            QPolygonF{{c.x() - 3, c.y() - 5}, {c.x() - 3, c.y() + 5}, {c.x() + 4, c.y()}});
    p.setPen(QColor(0x30, 0x30, 0x30));
    p.drawText(header.adjusted(28, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
}

void TListExpander::mouseReleaseEvent(QMouseEvent* event) {
    // Releases below the header strip are ignored.
    if (event->button() == Qt::LeftButton && event->position().y() < EXPANDER_HEADER)
        emit clicked();
}
