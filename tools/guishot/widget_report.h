// What a window shows, widget by widget: every widget with an objectName, its geometry in the
// window, whether it is visible, its text and its colour.
#pragma once

#include <QJsonArray>
#include <QString>

class QWidget;

QJsonArray ReportNamedWidgets(QWidget* window);
// A colour as the screens write it: "0xAARRGGBB".
QString ArgbText(const QColor& colour);
