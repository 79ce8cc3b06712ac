// A filled block of a power-flow diagram or a coloured square behind a picture; its colour
// follows the state of what it stands for.
#pragma once

#include <QColor>
#include <QWidget>

class FlowBlock : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ Color)

  public:
    explicit FlowBlock(QWidget* parent = nullptr);

    QColor Color() const { return Fill; }
    void SetColor(const QColor& fill);
    void SetCornerRadius(int pixels);
    // Which corners a radius rounds (all four by default); a bar's end can turn a corner.
    enum CORNER : unsigned {
        TOP_LEFT = 1,
        TOP_RIGHT = 2,
        BOTTOM_LEFT = 4,
        BOTTOM_RIGHT = 8,
        ALL_CORNERS = 15,
    };
    void SetRoundedCorners(unsigned corners);
    unsigned RoundedCorners() const { return Corners; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QColor Fill;
    int Radius = 0;
    unsigned Corners = ALL_CORNERS;
};
