/*
 * Turns an arc by a timer that advances Angle and asks for a repaint. Start and Stop set Running,
 * while showing and hiding only pause or resume the timer, so a spinner hidden while running turns
 * again when shown.
 */
#include "gui/spinner.h"

#include "gui/animations.h"
#include "gui/state_colors.h"

#include <QPainter>

namespace {

constexpr int TURN_STEP = 30; // degrees per frame
constexpr int FRAME_MS = 80;
constexpr int ARC_LENGTH = 270; // degrees

} // namespace

Spinner::Spinner(QWidget* parent) : QWidget(parent), ArcColor(ArgbColor(COLOR_NORMAL)) {
    setAttribute(Qt::WA_TranslucentBackground);
    Tick.setInterval(FRAME_MS);
    connect(&Tick, &QTimer::timeout, this, [this] {
        // The angle wraps from 330 to 0; twelve frames of 80 ms make a turn in 960 ms.
        Angle = (Angle + TURN_STEP) % 360;
        update();
    });
}

void Spinner::SetColor(const QColor& color) {
    ArcColor = color;
    update();
}

void Spinner::Start() {
    Running = true;
    Follow();
    update();
}

void Spinner::Stop() {
    Running = false;
    Follow();
    update();
}

// The timer runs only while someone can see the spinner turn.
void Spinner::Follow() {
    if (Running && isVisible() && !AnimationsInstant())
        Tick.start();
    else
        Tick.stop();
}

void Spinner::showEvent(QShowEvent*) {
    Follow();
}

void Spinner::hideEvent(QHideEvent*) {
    Follow();
}

void Spinner::paintEvent(QPaintEvent*) {
    if (!Running) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring is a tenth of the shorter side, at least 2 pixels: a side of 60 gives 6.
    const int ring = qMax(2, qMin(width(), height()) / 10);
    const QRectF box = QRectF(rect()).adjusted(ring, ring, -ring, -ring);
    painter.setPen(QPen(ArcColor, ring, Qt::SolidLine, Qt::RoundCap));
    // Qt takes sixteenths of a degree, counter-clockwise, so the minus signs make it clockwise:
    // Angle 30 gives start -480 and span -4320.
    painter.drawArc(box, -Angle * 16, -ARC_LENGTH * 16);
}
