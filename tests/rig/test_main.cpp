// The main of every test program.
#include "tests/rig/system_bus_guard.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    PointSystemBusAtNothing();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
