/*
 * Hands the command line to ConfexMain and returns its result as the exit code.
 */
#include "editor/confex_main.h"

int main(int argc, char** argv) {
    return ConfexMain(argc, argv);
}
