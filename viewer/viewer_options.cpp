/*
 * Turns the command line into VIEWER_OPTIONS in one pass: arguments starting with a dash are
 * switches, the first other one is the host, and later ones set the device number, the last
 * winning.
 */
#include "viewer/viewer_options.h"

#include "common/protocol/network_start.h"

void ReadViewerOptions(const std::vector<std::string>& args, VIEWER_OPTIONS& options) {
    for (const std::string& arg : args) {
        if (!arg.empty() && arg[0] == '-') {
            if (arg == "-log" || arg == "-logmax") {
                options.TraceLevel = arg == "-log" ? 2 : 10;
                options.DebugConsole = options.DebugFile = true;
            } else if (arg == "-debug" || arg == "-debugmax") {
                options.TraceLevel = arg == "-debug" ? 2 : 10;
                options.DebugConsole = true;
            }
        } else if (!options.DirectAddress) {
            // The cut to 19 characters leaves room for the NUL in RemoteHost.
            options.RemoteHost = arg.substr(0, REMOTE_HOST_SIZE - 1);
            options.RemoteDeviceNumber = 1;
            options.DirectAddress = true;
        } else {
            WORD number = 0;
            ParseNumber(arg.c_str(), &number);
            options.RemoteDeviceNumber = number;
        }
    }
}
