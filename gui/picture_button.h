// A control that is only a picture: it shows its hover picture while the mouse is over it and
// is clicked like a button. OnMouseEnter and OnMouseLeave are the control's own hover
// handlers; a hover hint attaches itself only where they are empty.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

class PictureButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ Hint)

  public:
    explicit PictureButton(QWidget* parent = nullptr);

    void SetPicture(const QPixmap& picture);
    // Empty: the picture stays while hovered.
    void SetHoverPicture(const QPixmap& picture);
    // Cross-fades to a new picture in ms (the tabs' active and inactive looks).
    void SwapPicture(const QPixmap& picture, int ms);
    QPixmap Picture() const { return Normal; }
    QPixmap HoverPicture() const { return Hover; }
    bool IsHovered() const { return Hovered; }
    QString Hint() const;

    std::function<void(QWidget*)> OnMouseEnter;
    std::function<void(QWidget*)> OnMouseLeave;

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

  private:
    QPixmap Normal;
    QPixmap Hover;
    QPixmap Previous; // the picture fading out during a swap
    qreal Blend = 1.0;
    bool Hovered = false;
    bool Pressed = false;
};
