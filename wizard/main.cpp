/*
 * Hands the command line to GuidraMain, whose result becomes the exit code.
 */
#include "wizard/guidra_main.h"

int main(int argc, char** argv) {
    return GuidraMain(argc, argv);
}
