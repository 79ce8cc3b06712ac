// The wizard's window for tools that show it (guishot): the start on a command line, then the
// form, not shown. The caller owns the window.
#pragma once

#include <QStringList>

class QWidget;

QWidget* CreateGuidraWindow(const QStringList& args);
