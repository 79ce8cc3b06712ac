/*
 * Fixed answers for code that branches on the Windows version.
 */
#include "common/os_version.h"

int GetOSVersion() {
    return OSVER_NEWER;
}

int IsWin9x(int* major) {
    if (major) *major = 10;
    return 0;
}
