// The editor's program-wide state: how its start went and whether the last Save found a change.
#pragma once

#include "common/config/ini_structure.h"

#include <QString>

// Each program's own start states, in its namespace: guishot links them all into one binary.
namespace confex {
enum START_STATE : BYTE {
    START_OK = 0,
    START_NO_LANGUAGE = 1,
    START_NO_TEXT_MEMORY = 2,
    START_NO_CONFIGURATION = 3,
    START_ALREADY_RUNNING = 4,
};
} // namespace confex
using confex::START_STATE;
using enum confex::START_STATE;

// In the program's own namespace: guishot links every window program into one binary, and
// the viewer has a StartState of its own.
namespace confex {
// Written in the order of the start's steps, so the last failure wins.
extern BYTE StartState;
// 1 when the last press of Save found INICopy different from INI; the exit code.
extern int ConfigChanged;
} // namespace confex
using confex::ConfigChanged;
using confex::StartState;

// The fixed English message of a failed start ("" for START_OK): the language texts may not
// be loaded.
QString StartMessage(BYTE state);
