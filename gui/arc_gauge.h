// A ring gauge: a background arc and a value arc over it. Angles are in degrees, clockwise
// from 3 o'clock (90 is 6 o'clock, 270 is 12 o'clock), as the screens count them.
#pragma once

#include <QColor>
#include <QWidget>

class ArcGauge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ Color)

  public:
    explicit ArcGauge(QWidget* parent = nullptr);

    QColor Color() const { return ValueColor; }
    void SetColor(const QColor& color);
    int StartAngle() const { return Start; }
    int EndAngle() const { return End; }
    // The value arc runs from StartAngle to EndAngle; an end at or before the start draws none.
    void SetStartAngle(int degrees);
    void SetEndAngle(int degrees);
    void SetBackgroundArc(int startDegrees, int endDegrees);
    void SetBackgroundColor(const QColor& color);
    void SetRingWidth(int pixels);

    // The point at angle on the middle of the ring, in the gauge's coordinates.
    QPointF RingPoint(qreal degrees) const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QRectF RingRect() const;

    QColor ValueColor;
    QColor BackColor;
    int Start = 160;
    int End = 160;
    int BackStart = 160;
    int BackEnd = 360;
    int Ring = 12;
};
