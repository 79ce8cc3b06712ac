// What guishot does in a window before the grab, as a user would: clicks.
#pragma once

#include "tools/guishot/shot_options.h"

class QWidget;

// Clicks the list item (by row number or by its text) or the named control; false with *error
// set when there is no such list, item or control, or it cannot be seen.
bool RunShotAction(QWidget* window, const ShotAction& action, QString* error);
