// A horizontal bar filled to a percentage, as the countdowns show the time left.
#pragma once

#include <QColor>
#include <QWidget>

class LevelBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ Color)

  public:
    explicit LevelBar(QWidget* parent = nullptr);

    QColor Color() const { return Fill; }
    void SetColor(const QColor& fill);
    int Value() const { return Percent; }
    // 0-100; values outside are held at the nearer end.
    void SetValue(int percent);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QColor Fill;
    int Percent = 0;
};
