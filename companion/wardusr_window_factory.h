// The companion's windows for guishot, without an agent: the request form, or the countdown
// or message dialog as the agent's frames would open them.
#pragma once

#include <QStringList>

class QWidget;

// args[0]: "request" (the default), "countdown" or "message". The configuration and texts of
// the data folder; null when they cannot be loaded or the name is unknown.
QWidget* CreateWardusrWindow(const QStringList& args);
