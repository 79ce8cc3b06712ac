// The wizard's program-wide state: how its start went and whether the last Finish found a
// change.
#pragma once

#include "common/ini_structure.h"

#include <QString>

// In the program's own namespace: guishot links every window program into one binary, and the
// viewer and the editor have start states of their own.
namespace guidra {

enum START_STATE : BYTE {
    START_OK = 0,
    START_NO_LANGUAGE = 1,
    START_NO_TEXT_MEMORY = 2,
    START_NO_CONFIGURATION = 3,
    START_ALREADY_RUNNING = 4,
};

// Written in the order of the start's steps, so the last failure wins.
extern BYTE StartState;
// 1 when the last Finish found INICopy different from INI; the exit code.
extern int ConfigChanged;

// The fixed English message of a failed start ("" for START_OK): the language texts may not
// be loaded.
QString StartMessage(BYTE state);

} // namespace guidra
using guidra::ConfigChanged;
using guidra::StartState;
