#include "gui/flow_block.h"

#include "gui/state_colors.h"

#include <QPainter>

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

void FlowBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Fill);
    if (Radius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRoundedRect(rect(), Radius, Radius);
    } else {
        painter.drawRect(rect());
    }
}
