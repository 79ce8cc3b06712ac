// The main of every test program. Before any test runs, the system bus address points at a
// socket that does not exist: code under test that asks logind to power off, reboot or
// hibernate can only ever reach a test's own private bus, never the machine's.
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kestrel-tests/system_bus_socket",
             1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
