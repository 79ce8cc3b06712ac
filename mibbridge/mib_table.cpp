/*
 * Serves the UPS-MIB from the memory of MibValues through a table built at compile time. Each row
 * ties an OID below MIB_PREFIX to the offset, size, type and access of one field. ResolveVarBind
 * searches the rows for the name of a binding and calls the row's ObjectHandler, MIB_func, which
 * copies the value with Get or Set, or steps on to the next row for GETNEXT. The search and
 * GETNEXT both rely on the rows standing in ascending OID order.
 */
#include "mibbridge/mib_table.h"

#include "mibbridge/mib_trace.h"
#include "mibbridge/mib_values.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

constexpr std::size_t TEXT_LIMIT = 124;
constexpr std::size_t INT = sizeof(std::int32_t);

using V = UPS_MIB_VALUES;

// Appends rows in the order of the calls and does not sort them, so that order has to be the OID
// order.
struct TABLE_BUILDER {
    std::array<MIB_ENTRY, MIB_ROWS> Rows{};
    std::size_t Count = 0;

    constexpr void Add(std::initializer_list<std::uint32_t> oid, std::size_t value,
                       std::size_t size, BYTE type, BYTE access = MIB_READ_ONLY) {
        MIB_ENTRY& row = Rows[Count++];
        row.OidLength = static_cast<BYTE>(oid.size());
        std::copy(oid.begin(), oid.end(), row.Oid);
        // An offset, not an address: the table stays a compile-time constant, and Field adds the
        // base of MibValues.
        row.Value = value;
        row.Size = size;
        row.AsnType = type;
        row.Access = access;
        row.ObjectHandler = MIB_func;
        row.InService = 1;
    }
    // Scalars group.k.0 over consecutive 32-bit fields from first.
    constexpr void Numbers(std::uint32_t group, std::uint32_t from, std::uint32_t to,
                           std::size_t first, BYTE access = MIB_READ_ONLY) {
        for (std::uint32_t k = from; k <= to; ++k)
            Add({1, group, k, 0}, first + (k - from) * INT, INT, SNMP_EXT_INTEGER, access);
    }
    // A table's columns group.entry.1.c.n, column by column; column c is the c-th 32-bit
    // field of each line, the lines stride bytes apart from first.
    constexpr void Table(std::uint32_t group, std::uint32_t entry, std::uint32_t columns,
                         std::uint32_t lines, std::size_t first, std::size_t stride) {
        // The column is the outer loop because OIDs sort by column before line. With group 3 and
        // entry 3, c = 2 and n = 3 give 1.3.3.1.2.3 at first + 2 * stride + 4.
        for (std::uint32_t c = 1; c <= columns; ++c)
            for (std::uint32_t n = 1; n <= lines; ++n)
                Add({1, group, entry, 1, c, n}, first + (n - 1) * stride + (c - 1) * INT, INT,
                    SNMP_EXT_INTEGER);
    }
};

// A new row has to go where its OID sorts, and MIB_ROWS has to grow with it.
constexpr std::array<MIB_ENTRY, MIB_ROWS> BuildMibTable() {
    TABLE_BUILDER t;
    // upsIdent
    t.Add({1, 1, 1, 0}, offsetof(V, Manufacturer), sizeof(V::Manufacturer), SNMP_EXT_OCTET_STRING);
    t.Add({1, 1, 2, 0}, offsetof(V, Model), sizeof(V::Model), SNMP_EXT_OCTET_STRING);
    t.Add({1, 1, 3, 0}, offsetof(V, UPSSoftwareVersion), sizeof(V::UPSSoftwareVersion),
          SNMP_EXT_OCTET_STRING);
    t.Add({1, 1, 4, 0}, offsetof(V, AgentSoftwareVersion), sizeof(V::AgentSoftwareVersion),
          SNMP_EXT_OCTET_STRING);
    t.Add({1, 1, 5, 0}, offsetof(V, Name), sizeof(V::Name), SNMP_EXT_OCTET_STRING);
    t.Add({1, 1, 6, 0}, offsetof(V, AttachedDevices), sizeof(V::AttachedDevices),
          SNMP_EXT_OCTET_STRING);
    // upsBattery
    t.Numbers(2, 1, 7, offsetof(V, BatteryStatus));
    // upsInput
    t.Add({1, 3, 1, 0}, offsetof(V, InputLineBads), INT, SNMP_EXT_COUNTER32);
    t.Add({1, 3, 2, 0}, offsetof(V, InputNumLines), INT, SNMP_EXT_INTEGER);
    t.Table(3, 3, 5, MIB_LINES, offsetof(V, Input), sizeof(MIB_INPUT_LINE));
    // upsOutput
    t.Numbers(4, 1, 3, offsetof(V, OutputSource));
    t.Table(4, 4, 5, MIB_LINES, offsetof(V, Output), sizeof(MIB_OUTPUT_LINE));
    // upsBypass
    t.Numbers(5, 1, 2, offsetof(V, BypassFrequency));
    t.Table(5, 3, 4, MIB_LINES, offsetof(V, Bypass), sizeof(MIB_BYPASS_LINE));
    // upsAlarm
    t.Add({1, 6, 1, 0}, offsetof(V, AlarmsPresent), INT, SNMP_EXT_GAUGE32);
    constexpr std::size_t alarms = offsetof(V, Alarms), entry = sizeof(MIB_ALARM_ENTRY);
    // One loop per column, again for the OID order: first every Id, then every Descr, then every
    // Time.
    for (std::uint32_t n = 1; n <= MIB_ALARM_ENTRIES; ++n)
        t.Add({1, 6, 2, 1, 1, n}, alarms + (n - 1) * entry + offsetof(MIB_ALARM_ENTRY, Id), INT,
              SNMP_EXT_INTEGER);
    for (std::uint32_t n = 1; n <= MIB_ALARM_ENTRIES; ++n)
        t.Add({1, 6, 2, 1, 2, n}, alarms + (n - 1) * entry + offsetof(MIB_ALARM_ENTRY, Descr),
              sizeof(MIB_OID_VALUE), SNMP_EXT_OBJECT_ID);
    for (std::uint32_t n = 1; n <= MIB_ALARM_ENTRIES; ++n)
        t.Add({1, 6, 2, 1, 3, n}, alarms + (n - 1) * entry + offsetof(MIB_ALARM_ENTRY, Time), INT,
              SNMP_EXT_TIMETICKS);
    for (std::uint32_t m = 1; m <= MIB_WELL_KNOWN_ALARMS; ++m)
        t.Add({1, 6, 3, m, 0}, offsetof(V, WellKnownAlarms) + (m - 1) * INT, INT, SNMP_EXT_INTEGER);
    // upsTest
    t.Add({1, 7, 1, 0}, offsetof(V, TestId), sizeof(MIB_OID_VALUE), SNMP_EXT_OBJECT_ID);
    t.Numbers(7, 2, 3, offsetof(V, TestSpinLock));
    t.Add({1, 7, 4, 0}, offsetof(V, TestResultsDetail), sizeof(V::TestResultsDetail),
          SNMP_EXT_OCTET_STRING);
    t.Add({1, 7, 5, 0}, offsetof(V, TestStartTime), INT, SNMP_EXT_TIMETICKS);
    t.Add({1, 7, 6, 0}, offsetof(V, TestElapsedTime), INT, SNMP_EXT_INTEGER);
    for (std::uint32_t m = 1; m <= MIB_WELL_KNOWN_TESTS; ++m)
        t.Add({1, 7, 7, m, 0}, offsetof(V, WellKnownTests) + (m - 1) * INT, INT, SNMP_EXT_INTEGER);
    // upsControl
    t.Numbers(8, 1, 5, offsetof(V, ShutdownType), MIB_READ_WRITE);
    // upsConfig
    t.Numbers(9, 1, 10, offsetof(V, ConfigInputVoltage));
    // A throw cannot be part of a constant expression, so a wrong count stops the build instead of
    // leaving empty rows at the end.
    if (t.Count != MIB_ROWS) throw "MIB_TABLE row count";
    return t.Rows;
}

bool IsNumberType(BYTE type) {
    return type == SNMP_EXT_INTEGER || type == SNMP_EXT_COUNTER32 || type == SNMP_EXT_GAUGE32 ||
           type == SNMP_EXT_TIMETICKS;
}

char* Field(const MIB_ENTRY& row) {
    return reinterpret_cast<char*>(&MibValues) + row.Value;
}

void SetRowName(SNMP_EXT_OID& name, const MIB_ENTRY& row) {
    std::copy(std::begin(MIB_PREFIX), std::end(MIB_PREFIX), name.Ids);
    std::copy(row.Oid, row.Oid + row.OidLength, name.Ids + MIB_PREFIX_LENGTH);
    name.Length = MIB_PREFIX_LENGTH + row.OidLength;
}

// <0, 0, >0 as the name lies before, at or after the row's full OID.
int CompareWithRow(const SNMP_EXT_OID& name, const MIB_ENTRY& row) {
    std::uint32_t full[MIB_PREFIX_LENGTH + MIB_ROW_OID_MAX];
    std::copy(std::begin(MIB_PREFIX), std::end(MIB_PREFIX), full);
    std::copy(row.Oid, row.Oid + row.OidLength, full + MIB_PREFIX_LENGTH);
    std::uint32_t length = std::min<std::uint32_t>(name.Length, SNMP_EXT_OID_MAX);
    auto order = std::lexicographical_compare_three_way(name.Ids, name.Ids + length, full,
                                                        full + MIB_PREFIX_LENGTH + row.OidLength);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int Get(const MIB_ENTRY& row, SNMP_EXT_VALUE& value) {
    MibTrace("GET");
    if (row.Access != MIB_READ_ONLY && row.Access != MIB_READ_WRITE) {
        MibTrace(" SNMP_ERRORSTATUS_NOSUCHNAME - NO ACCESS");
        return SNMP_EXT_NOSUCHNAME;
    }
    value = {};
    value.Type = row.AsnType;
    const char* field = Field(row);
    if (IsNumberType(row.AsnType)) {
        std::memcpy(&value.Number, field, INT);
    } else if (row.AsnType == SNMP_EXT_OCTET_STRING) {
        // strnlen stops at the end of the field, so a text that fills it without a terminator is
        // read whole and no further.
        value.Length = static_cast<std::uint32_t>(strnlen(field, row.Size));
        std::memcpy(value.String, field, value.Length);
    } else if (row.AsnType == SNMP_EXT_OBJECT_ID) {
        std::int32_t ids[MIB_OID_VALUE_SIZE];
        std::memcpy(ids, field, sizeof ids);
        // Components are stored up to the first 0: 1, 3, 6, 0 gives a length of 3. A 0 inside an
        // OID would end it early.
        auto end = std::find(std::begin(ids), std::end(ids), 0);
        // An OID with no 0 among its components counts as empty.
        std::uint32_t length = end == std::end(ids) ? 0 : static_cast<std::uint32_t>(end - ids);
        std::copy(ids, ids + length, value.Oid.Ids);
        value.Oid.Length = length;
    } else {
        MibTrace(" SNMP_ERRORSTATUS_GENERR");
        return SNMP_EXT_GENERR;
    }
    return SNMP_EXT_NOERROR;
}

// Checks access, type and agent state in this order and touches the field only after all three. In
// the table above only the upsControl rows pass the access test.
int Set(const MIB_ENTRY& row, const SNMP_EXT_VALUE& value) {
    MibTrace("SET");
    if (row.Access != MIB_WRITE_ONLY && row.Access != MIB_READ_WRITE) {
        MibTrace(" SNMP_ERRORSTATUS_NOSUCHNAME");
        return SNMP_EXT_NOSUCHNAME;
    }
    if (value.Type != row.AsnType) {
        MibTrace(" SNMP_ERRORSTATUS_BADVALUE");
        return SNMP_EXT_BADVALUE;
    }
    // Without a running agent the next pass would drop the value: say so instead.
    if (!AgentRunning) {
        MibTrace(" SNMP_ERRORSTATUS_GENERR - agent not running");
        return SNMP_EXT_GENERR;
    }
    char* field = Field(row);
    if (IsNumberType(row.AsnType)) {
        std::memcpy(field, &value.Number, INT);
    } else if (row.AsnType == SNMP_EXT_OCTET_STRING) {
        // Size - 1 leaves room for the terminator; a longer text is cut without an error.
        std::size_t length =
            std::min<std::size_t>({value.Length, row.Size - 1, SNMP_EXT_STRING_MAX});
        std::memcpy(field, value.String, length);
        field[length] = '\0';
    } else {
        return SNMP_EXT_GENERR;
    }
    return SNMP_EXT_NOERROR;
}

std::string Clip(std::string text) {
    if (text.size() > TEXT_LIMIT) text.resize(TEXT_LIMIT);
    return text;
}

} // namespace

constexpr std::array<MIB_ENTRY, MIB_ROWS> MIB_TABLE = BuildMibTable();

// row is an index into MIB_TABLE. GET and SET leave the name alone; GETNEXT moves to the following
// row in service, writes its OID into the binding and reads it through that row's own handler.
int MIB_func(BYTE action, std::size_t row, SNMP_EXT_VARBIND& binding) {
    MibTracef("\nMIB_func - Action: %i - ", action);
    int status = SNMP_EXT_GENERR;
    switch (action) {
    case SNMP_EXT_GET:
        status = Get(MIB_TABLE[row], binding.Value);
        break;
    case SNMP_EXT_GETNEXT: {
        MibTrace("GETNEXT");
        std::size_t next = row + 1;
        while (next < MIB_TABLE.size() && !MIB_TABLE[next].InService) ++next;
        if (next == MIB_TABLE.size()) {
            MibTrace(" SNMP_ERRORSTATUS_NOSUCHNAME");
            // After the last row the name stays as it was; only the status tells of the end.
            status = SNMP_EXT_NOSUCHNAME;
            break;
        }
        SetRowName(binding.Name, MIB_TABLE[next]);
        status = MIB_TABLE[next].ObjectHandler(SNMP_EXT_GET, next, binding);
        break;
    }
    case SNMP_EXT_SET:
        status = Set(MIB_TABLE[row], binding.Value);
        break;
    default:
        MibTrace("UNKNOW");
    }
    MibTracef(" Result: %i", status);
    return status;
}

int ResolveVarBind(SNMP_EXT_VARBIND& binding, BYTE requestType) {
    // The text is built only when a trace is on, as this runs for each binding resolved.
    if (TraceConsole || TraceLog)
        MibTracef("\nResolveVarBind : %s",
                  OidToText(binding.Name.Length, binding.Name.Ids).c_str());
    for (std::size_t i = 0; i < MIB_TABLE.size(); ++i) {
        const MIB_ENTRY& row = MIB_TABLE[i];
        if (!row.InService) continue;
        int order = CompareWithRow(binding.Name, row);
        // The first row not below the name decides: an equal one is the match, and a larger one
        // proves that the name has no row in service.
        if (order > 0) continue;
        if (order < 0) {
            if (requestType != SNMP_EXT_GETNEXT) {
                MibTrace("\nResolveVarBind - SNMP_ERRORSTATUS_NOSUCHNAME");
                return SNMP_EXT_NOSUCHNAME;
            }
            SetRowName(binding.Name, row);
            requestType = SNMP_EXT_GET;
        } else {
            MibTrace(" Matched correctly !");
        }
        MibTrace("\nCall resolve function ... ");
        return row.ObjectHandler(requestType, i, binding);
    }
    MibTrace("\nResolveVarBind - SNMP_ERRORSTATUS_NOSUCHNAME - 2");
    return SNMP_EXT_NOSUCHNAME;
}

std::string OidToText(std::uint32_t count, const std::uint32_t* components) {
    std::string text;
    count = std::min<std::uint32_t>(count, SNMP_EXT_OID_MAX);
    // Every component gets a leading dot: 1, 3, 6 becomes .1.3.6. The last component added may
    // overshoot the limit, and Clip then cuts it.
    for (std::uint32_t i = 0; i < count && text.size() < TEXT_LIMIT; ++i)
        text.append(".").append(std::to_string(components[i]));
    return Clip(text);
}

// Strings are taken by their length, with no need of a terminator; a type the table does not use
// gives "?".
std::string VarBindValueText(const SNMP_EXT_VARBIND& binding) {
    const SNMP_EXT_VALUE& value = binding.Value;
    if (IsNumberType(value.Type)) return std::to_string(value.Number);
    if (value.Type == SNMP_EXT_OCTET_STRING)
        return Clip(
            std::string(value.String, std::min<std::uint32_t>(value.Length, SNMP_EXT_STRING_MAX)));
    if (value.Type == SNMP_EXT_OBJECT_ID) return OidToText(value.Oid.Length, value.Oid.Ids);
    return "?";
}

// Includes the prefix, so the text is the name a GETNEXT answer would carry for this row.
std::string RowOidText(const MIB_ENTRY& row) {
    SNMP_EXT_OID name{};
    SetRowName(name, row);
    return OidToText(name.Length, name.Ids);
}
