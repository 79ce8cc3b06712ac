/*
 * Paints a full-width background and then the filled part over it, repainting only when colour or
 * percentage changes.
 */
#include "gui/level_bar.h"

#include "gui/state_colors.h"

#include <QPainter>
#include <algorithm>

LevelBar::LevelBar(QWidget* parent) : QWidget(parent), Fill(ArgbColor(COLOR_NORMAL)) {}

void LevelBar::SetColor(const QColor& fill) {
    if (fill == Fill) return;
    Fill = fill;
    update();
}

void LevelBar::SetValue(int percent) {
    // Clamping comes before the comparison, so 130 on a full bar causes no repaint.
    percent = std::clamp(percent, 0, 100);
    if (percent == Percent) return;
    Percent = percent;
    update();
}

void LevelBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ArgbColor(COLOR_GAUGE_BACK).lighter(120));
    painter.drawRect(rect());
    painter.setBrush(Fill);
    // Multiplying first keeps the precision: 250 pixels at 33 % give 8250 / 100 = 82.
    painter.drawRect(QRect(0, 0, width() * Percent / 100, height()));
}
