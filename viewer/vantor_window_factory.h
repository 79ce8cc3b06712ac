// The viewer's window for programs that show it in-process (the picture tool): runs the
// viewer's start on the arguments and returns its main window, not yet shown.
#pragma once

#include <QStringList>

class QWidget;

QWidget* CreateVantorWindow(const QStringList& args = {});
