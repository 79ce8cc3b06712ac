// Starting the configuration editor from the viewer's setup button.
#pragma once

#include <string>
#include <vector>

// The editor's command line: the program beside the viewer (or in the build tree's editor/
// folder), through pkexec unless this viewer runs as root; empty when there is no editor.
std::vector<std::string> EditorCommand(const std::string& programFolder, bool root);
// Starts it without waiting; a failed start is silent.
void StartEditor();
