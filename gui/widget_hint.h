// The hint text of a control that is only a picture. It is also the control's accessible
// name, so screen readers and outside checks find the control by what it does.
#pragma once

#include <QString>

class QWidget;

void SetWidgetHint(QWidget* w, const QString& hint);
QString WidgetHint(const QWidget* w);
