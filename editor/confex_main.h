// The whole life of the editor around its one window.
#pragma once

#include <string>
#include <vector>

// The start up to the edited copy: folders, the single-editor lock, options, debug output,
// configuration, texts. Failures end up in StartState, never stop the start.
void ConfexStart(const std::vector<std::string>& args);
// The end after the window has closed: test clients, lock, console, texts. Returns the exit
// code (1 when the last Save found a change).
int ConfexEnd();
// Start, the form and its message loop, end.
int ConfexMain(int argc, char** argv);
