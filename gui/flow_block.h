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

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QColor Fill;
    int Radius = 0;
};
