// A busy spinner: an arc turning while the program waits for something.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class Spinner : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ Color)
    Q_PROPERTY(bool running READ IsRunning)

  public:
    explicit Spinner(QWidget* parent = nullptr);

    QColor Color() const { return ArcColor; }
    void SetColor(const QColor& color);
    // Turning only while running and shown; with instant animations it stands still.
    void Start();
    void Stop();
    bool IsRunning() const { return Running; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

  private:
    void Follow();

    QColor ArcColor;
    QTimer Tick;
    bool Running = false;
    int Angle = 0;
};
