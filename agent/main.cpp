/*
 * Hands the command line to WardsvcMain and exits with its result.
 */
#include "agent/command_line.h"

int main(int argc, char** argv) {
    return WardsvcMain(argc, argv);
}
