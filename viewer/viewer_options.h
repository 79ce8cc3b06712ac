// The viewer's command line: trace switches, and a host with a device number that open the
// viewer directly on a device of another agent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int REMOTE_HOST_SIZE = 20; // at most 19 characters and a NUL

struct VIEWER_OPTIONS {
    int TraceLevel = 0; // also the UDP client's level
    bool DebugConsole = false;
    bool DebugFile = false;
    std::string RemoteHost; // "" when no host was given
    std::uint16_t RemoteDeviceNumber = 1;
    bool DirectAddress = false; // a host was given: open on it
};

// Reads the arguments (without the program name) into options; each switch is compared whole
// and case-sensitively, unknown switches are ignored.
void ReadViewerOptions(const std::vector<std::string>& args, VIEWER_OPTIONS& options);
