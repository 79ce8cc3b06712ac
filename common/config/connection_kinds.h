// How a device is reached: the Connection value of its [UPS_NN] entry and device record.
#pragma once

#include <cstdint>

enum CONN_KIND : std::uint8_t {
    CONN_SERIAL = 0,
    CONN_MODEM = 1,
    CONN_SNMP = 2,
    CONN_TCPIP = 3,  // through another agent, at its Port
    CONN_TCPIP2 = 4, // through another agent, at Port - 2
    CONN_TCPIP4 = 5, // through another agent, at Port - 4
};
