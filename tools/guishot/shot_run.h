// One guishot run on a window that create makes.
#pragma once

#include "tools/guishot/shot_options.h"

#include <functional>

class QWidget;

enum ShotResult {
    SHOT_OK = 0,
    SHOT_USAGE_ERROR = 2,
    SHOT_UNKNOWN_PROGRAM = 3,
    SHOT_NO_WINDOW = 4,
    SHOT_ACTION_FAILED = 5,
    SHOT_WRITE_FAILED = 6,
};

// Shows the window (offscreen when the platform is), runs the actions, lets the ticks pass,
// writes the PNG and the JSON. The window is deleted before it returns. Messages go to stderr.
ShotResult RunShot(const ShotOptions& options, const std::function<QWidget*()>& create);
