// Starting the viewer and the editor from the tray menu.
#pragma once

#include "platform/process.h"

#include <string>

inline constexpr const char* VIEWER_PROGRAM = "vantor";
inline constexpr const char* EDITOR_PROGRAM = "confex";

// Starts the program of that name from the companion's own folder, by its full path, from an
// argument vector and without a shell, as the companion's own user (the session's user), and
// does not wait for it.
PROCESS_RESULT LaunchProgram(const std::string& fileName);
