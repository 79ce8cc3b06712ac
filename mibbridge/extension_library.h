// libmibbridge.so as mibbridged loads it: the four exports bound by name.
#pragma once

#include "mibbridge/snmp_extension.h"

#include <string>

inline constexpr const char* MIB_LIBRARY_FILE = "libmibbridge.so";

struct SNMP_EXTENSION {
    void* Library = nullptr;
    decltype(&SnmpExtensionInit) Init = nullptr;
    decltype(&SnmpExtensionQuery) Query = nullptr;
    decltype(&SnmpExtensionTrap) Trap = nullptr;
    decltype(&SnmpExtensionClose) Close = nullptr;
};

// Loads the library at path and binds every export; "" on success, else why not (a library
// that lacks an export is closed again).
std::string LoadExtension(const std::string& path, SNMP_EXTENSION& extension);
void UnloadExtension(SNMP_EXTENSION& extension);
