/*
 * Hands the process arguments to HvShutdownMain and returns its exit code.
 */
#include "vmtether/hv_shutdown.h"

int main(int argc, char** argv) {
    return HvShutdownMain(argc, argv);
}
