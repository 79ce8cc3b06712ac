// The configurator's window for tools that open window programs (guishot).
#pragma once

#include <QStringList>
#include <QWidget>

// Runs the start on args (the lock is kept until the process ends) and returns the window,
// not shown.
QWidget* CreateVmtetherWindow(const QStringList& args);
