// The viewer's start before its window opens and its end after the window closed.
#pragma once

#include <string>
#include <vector>

// Reads the options, loads the configuration (read-only) and the [Vantor] texts and attaches
// the block; a failed step leaves StartState set and skips the rest. mayCreateBlock: this
// viewer may make the agent's named block (it runs as root).
void StartViewer(const std::vector<std::string>& args, bool mayCreateBlock);
// Releases what the start took.
void FinishViewer();
