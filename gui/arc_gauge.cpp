/*
 * Draws a ring gauge as two arcs, the background first and the value arc over it. The setters
 * store angles, colours and width and ask for a repaint. Angles are degrees clockwise from three
 * o'clock.
 */
#include "gui/arc_gauge.h"

#include "gui/state_colors.h"

#include <QPainter>
#include <QtMath>

namespace {

// Qt counts arcs counter-clockwise in sixteenths of a degree.
void DrawArc(QPainter& painter, const QRectF& rect, int start, int end) {
    if (end <= start) return;
    // Negated to run clockwise: 90 to 180 gives a start of -1440 and a span of -1440.
    painter.drawArc(rect, -start * 16, -(end - start) * 16);
}

} // namespace

ArcGauge::ArcGauge(QWidget* parent)
    : QWidget(parent), ValueColor(ArgbColor(COLOR_NORMAL)), BackColor(ArgbColor(COLOR_GAUGE_BACK)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void ArcGauge::SetColor(const QColor& color) {
    if (color == ValueColor) return;
    ValueColor = color;
    update();
}

void ArcGauge::SetStartAngle(int degrees) {
    if (degrees == Start) return;
    Start = degrees;
    update();
}

void ArcGauge::SetEndAngle(int degrees) {
    if (degrees == End) return;
    End = degrees;
    update();
}

void ArcGauge::SetBackgroundArc(int startDegrees, int endDegrees) {
    BackStart = startDegrees;
    BackEnd = endDegrees;
    update();
}

void ArcGauge::SetBackgroundColor(const QColor& color) {
    BackColor = color;
    update();
}

void ArcGauge::SetRingWidth(int pixels) {
    Ring = pixels;
    update();
}

QRectF ArcGauge::RingRect() const {
    // A pen is centred on its path, so a ring 10 wide needs its path 5 inside the widget to keep
    // the stroke uncut.
    const qreal half = Ring / 2.0;
    return QRectF(rect()).adjusted(half, half, -half, -half);
}

QPointF ArcGauge::RingPoint(qreal degrees) const {
    const QRectF ring = RingRect();
    // y grows downwards, so the angle runs clockwise like the arcs: 90 degrees is the bottom of
    // the ring.
    const qreal a = qDegreesToRadians(degrees);
    return ring.center() + QPointF(ring.width() / 2 * qCos(a), ring.height() / 2 * qSin(a));
}

void ArcGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = RingRect();
    // Flat caps end an arc at its angle, where round ones would run past it.
    painter.setPen(QPen(BackColor, Ring, Qt::SolidLine, Qt::FlatCap));
    DrawArc(painter, ring, BackStart, BackEnd);
    painter.setPen(QPen(ValueColor, Ring, Qt::SolidLine, Qt::FlatCap));
    DrawArc(painter, ring, Start, End);
}
