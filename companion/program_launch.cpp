/*
 * Appends the name to ProgramFolder with no separator between them, and passes no further
 * arguments.
 */
#include "companion/program_launch.h"

#include "common/folders.h"

PROCESS_RESULT LaunchProgram(const std::string& fileName) {
    return RunProcess({ProgramFolder() + fileName}, false);
}
