// A stand-in for libmibbridge.so that lacks SnmpExtensionClose: mibbridged must not start on it.
#include "mibbridge/snmp_extension.h"

extern "C" int SnmpExtensionInit(uint32_t, int* trapEvent, SNMP_EXT_OID* view) {
    *trapEvent = -1;
    view->Length = 0;
    return 1;
}

extern "C" int SnmpExtensionQuery(uint8_t, SNMP_EXT_VARBIND*, uint32_t, int32_t* status,
                                  int32_t* index) {
    *status = *index = 0;
    return 1;
}

extern "C" int SnmpExtensionTrap(SNMP_EXT_OID*, int32_t*, int32_t*, uint32_t*, uint32_t* count) {
    *count = 0;
    return 0;
}
