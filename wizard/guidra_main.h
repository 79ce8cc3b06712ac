// The whole life of the wizard around its one window.
#pragma once

#include <string>
#include <vector>

// The start up to the edited copy: folders, the single-wizard lock, options, console trace,
// configuration, texts. Failures end up in StartState, never stop the start.
void GuidraStart(const std::vector<std::string>& args);
// The end after the window has closed: lock, console, texts. Returns the exit code (1 when
// the last Finish found a change).
int GuidraEnd();
// Start, the form and its message loop, end.
int GuidraMain(int argc, char** argv);
