// The configurator's start: single instance, folders, options, configuration and texts. A
// failing step does not stop the start; it leaves a StartState whose message the window shows.
#pragma once

#include "platform/single_instance.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Each program's own start states, in its namespace: guishot links them all into one binary.
namespace vmtether {
enum START_STATE : std::uint8_t {
    START_OK = 0,
    START_NO_LANGUAGE = 1,
    START_NO_TEXT_MEMORY = 2,
    START_NO_CONFIGURATION = 3,
    START_ALREADY_RUNNING = 4,
    START_NO_COM = 5, // the WS-Management layer cannot start
    START_NO_COM_SECURITY = 6,
};
} // namespace vmtether
using vmtether::START_STATE;
using enum vmtether::START_STATE;
// In the program's own namespace: guishot links every window program into one binary.
namespace vmtether {
extern std::uint8_t StartState;
} // namespace vmtether
using vmtether::StartState;

// The fixed English message of a state ("" for START_OK).
const char* StartStateMessage(std::uint8_t state);

// -d, exactly, anywhere among the arguments.
struct HyperVOptions {
    bool Debug = false;
};
HyperVOptions ParseHyperVOptions(const std::vector<std::string>& args);

// RuntimeFolder() + "CONFIGHYPERV.lock".
std::string ConfigLockPath();

// Runs the start steps in order and sets StartState; the lock it returns (null when another
// instance holds it) is kept for the life of the program.
std::unique_ptr<SingleInstance> StartVmtether(const std::vector<std::string>& args);

// The process entry: the start, then the window until it closes. Always 0.
int VmtetherMain(int argc, char** argv);
