// A filled box with a pointed tip on one side, as the hover hints draw it. The tip lies inside
// the widget's rectangle: the body is the rest.
#pragma once

#include <QColor>
#include <QWidget>

class CalloutBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ Color)

  public:
    enum class Side { Top, Bottom };

    explicit CalloutBox(QWidget* parent = nullptr);

    QColor Color() const { return Fill; }
    void SetColor(const QColor& fill);
    Side CalloutPosition() const { return TipSide; }
    void SetCalloutPosition(Side side);
    // Distance of the tip's base from the left edge.
    int CalloutOffset() const { return Offset; }
    void SetCalloutOffset(int offset);
    int CalloutLength() const { return Length; }
    int CalloutWidth() const { return TipWidth; }
    // Where the tip points, in the box's own coordinates.
    QPoint TipPoint() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QColor Fill;
    Side TipSide = Side::Bottom;
    int Offset = 8;
    int Length = 10;
    int TipWidth = 20;
};
