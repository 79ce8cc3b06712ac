// A part of the list column: a header with its title that opens and closes the list below it.
#pragma once

#include <QWidget>

class TListExpander : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ Title)

  public:
    explicit TListExpander(QWidget* parent = nullptr);
    QString Title() const { return title; }
    void SetTitle(const QString& text);
    bool IsExpanded() const { return expanded; }
    void SetExpanded(bool open);

  signals:
    // The header was clicked.
    void clicked();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QString title;
    bool expanded = true;
};
