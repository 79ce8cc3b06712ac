/*
 * Renders a widget into an image, in ARGB32 so that pixel checks meet one format on every screen.
 */
#include "gui/window_grab.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

QImage GrabWidget(QWidget* w) {
    QApplication::processEvents(); // pending layouts and repaints first
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

bool SaveGrab(QWidget* w, const QString& path) {
    return GrabWidget(w).save(path, "PNG");
}
