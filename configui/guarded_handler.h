// Event handlers of the configuration programs' windows: an exception that escapes one is
// shown in a box over the window and the message loop goes on.
#pragma once

#include <functional>

class QWidget;

void RunGuarded(QWidget* window, const std::function<void()>& handler);
