/*
 * Passes the command line on and returns VmtetherMain's exit code.
 */
#include "vmtether/vmtether_start.h"

int main(int argc, char** argv) {
    return VmtetherMain(argc, argv);
}
