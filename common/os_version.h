// The Windows version code the configuration store and the programs branch on. Linux counts
// as the newest version, so every "Vista and later" branch holds.
#pragma once

enum OSVER : int {
    OSVER_9X = 1,
    OSVER_NT4 = 2,
    OSVER_2000 = 3,
    OSVER_XP = 4,
    OSVER_2003 = 5,
    OSVER_VISTA = 6,
    OSVER_7 = 7,
    OSVER_2008 = 8,
    OSVER_2008R2 = 9,
    OSVER_8 = 10,
    OSVER_2012 = 11,
    OSVER_81 = 12,
    OSVER_2012R2 = 13,
    OSVER_10 = 14,
    OSVER_2016 = 15,
    OSVER_NEWER = 99,
};

// Always OSVER_NEWER here.
int GetOSVersion();
// 0: never the 9x platform. major, when given, receives 10, the major version that the newest
// codes stand for, so tests of "major version below 6" take the modern branch.
int IsWin9x(int* major = nullptr);
