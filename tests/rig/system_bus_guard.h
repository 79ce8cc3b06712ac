// Points the system bus address at a socket that does not exist, before any test runs: code
// under test that asks logind to power off, reboot or hibernate can only ever reach a test's
// own private bus, never the machine's.
#pragma once

#include <cstdlib>

inline void PointSystemBusAtNothing() {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kestrel-tests/system_bus_socket",
             1);
}
