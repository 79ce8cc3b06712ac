// The diagnostic banner printed once at the start of communication.
#pragma once

#include <string>

inline constexpr const char* KESTREL_VERSION_TEXT = "Version 6.3.0";

// The program name and version as the agent tells them to peers and on its pages.
inline std::string ProgramText() {
    return std::string("KESTREL - ") + KESTREL_VERSION_TEXT;
}

// Prints the OS text and the program version; then, when the shared-memory block is mapped,
// its folders, the record sizes and the debug flags (publishing the flags to the header in a
// console run), the build's sizes at debug level 3 and above, and what the machine tells
// about its processor and memory. The viewer adds its modem and WAP lines. 0, or 1 when the
// block is not mapped.
int PrintSystemInfo(bool viewerLines = false);
