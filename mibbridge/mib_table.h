// MIB_TABLE: the 161 UPS-MIB objects under 1.3.6.1.2.1.33 in OID order, and how a variable
// binding is resolved against it for GET, GETNEXT and SET.
#pragma once

#include "common/block/shared_memory_block.h"
#include "mibbridge/snmp_extension.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int MIB_ROWS = 161;
constexpr int MIB_ROW_OID_MAX = 6;
constexpr std::uint32_t MIB_PREFIX[] = {1, 3, 6, 1, 2, 1, 33};
constexpr int MIB_PREFIX_LENGTH = 7;

enum MIB_ACCESS : BYTE { MIB_READ_ONLY = 0, MIB_WRITE_ONLY = 1, MIB_READ_WRITE = 2 };

using MIB_HANDLER = int (*)(BYTE action, std::size_t row, SNMP_EXT_VARBIND& binding);

struct MIB_ENTRY {
    BYTE OidLength;
    std::uint32_t Oid[MIB_ROW_OID_MAX]; // after the prefix
    std::size_t Value;                  // offset of the field in UPS_MIB_VALUES
    std::size_t Size;                   // bytes of the field
    BYTE AsnType;
    BYTE Access;
    MIB_HANDLER ObjectHandler;
    BYTE InService;
};

extern const std::array<MIB_ENTRY, MIB_ROWS> MIB_TABLE;

// The binding resolved in place for the request type (SNMP_EXT_GET, _GETNEXT, _SET): an
// SNMP_EXT_ error status. Callers hold MibLock.
int ResolveVarBind(SNMP_EXT_VARBIND& binding, BYTE requestType);
int MIB_func(BYTE action, std::size_t row, SNMP_EXT_VARBIND& binding);

// Trace texts: "." before each component; the value as a number, text or OID; "?" otherwise.
std::string OidToText(std::uint32_t count, const std::uint32_t* components);
std::string VarBindValueText(const SNMP_EXT_VARBIND& binding);
// A row's full OID as dotted text.
std::string RowOidText(const MIB_ENTRY& row);
