/*
 * Hands the process's arguments to WardusrMain and returns its result as the exit status.
 */
#include "companion/wardusr_main.h"

int main(int argc, char** argv) {
    return WardusrMain(argc, argv);
}
