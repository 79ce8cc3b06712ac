// Grabs a window (or any widget) as it is drawn, for pictures and pixel checks.
#pragma once

#include <QImage>
#include <QString>

class QWidget;

QImage GrabWidget(QWidget* w);
// Writes the grab as PNG; false when the file cannot be written.
bool SaveGrab(QWidget* w, const QString& path);
