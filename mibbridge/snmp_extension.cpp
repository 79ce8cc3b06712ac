// The library's exports: Init, Query, Trap and Close.
#include "mibbridge/snmp_extension.h"

#include "common/folders.h"
#include "common/system_info.h"
#include "mibbridge/block_link.h"
#include "mibbridge/control_timers.h"
#include "mibbridge/mib_table.h"
#include "mibbridge/mib_trace.h"
#include "mibbridge/mib_values.h"
#include "mibbridge/mib_worker.h"
#include "mibbridge/trap_queue.h"

#include <algorithm>
#include <iterator>
#include <mutex>

// C linkage leaves the names unmangled for a host that looks them up in the loaded library, and
// default visibility exports them even in a build that hides symbols.
#define MIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::uint32_t UPS_TRAPS[] = {1, 3, 6, 1, 2, 1, 33, 2};
// Generic trap 6 tells the receiver to look at the specific trap code.
constexpr int ENTERPRISE_SPECIFIC = 6;

// The length is not checked here; the callers pass 7 or 8 components, well within
// SNMP_EXT_OID_MAX.
void SetOid(SNMP_EXT_OID& oid, const std::uint32_t* ids, std::uint32_t length) {
    oid.Length = length;
    std::copy(ids, ids + length, oid.Ids);
}

void TraceBinding(int i, const char* when, const SNMP_EXT_VARBIND& binding) {
    // Returns before the OID and value texts are built, which would otherwise happen twice per
    // binding even with tracing off.
    if (!TraceConsole && !TraceLog) return;
    MibTracef("\nVar%i (%s resolving) : Name: %s Value: %s", i, when,
              OidToText(binding.Name.Length, binding.Name.Ids).c_str(),
              VarBindValueText(binding).c_str());
}

void TraceStart() {
    MibTracef("\nKestrel SNMP extension library %s - Kestrel %s", MIB_LIBRARY_VERSION,
              KESTREL_VERSION_TEXT);
}

void TraceTable() {
    MibTrace("OK\n");
    MibTracef("\nNumber of MIB variables: %i", MIB_ROWS);
    MibTracef("\nOID prefix: %s", OidToText(MIB_PREFIX_LENGTH, MIB_PREFIX).c_str());
    MibTracef("\nFirst MIB variable: %s", RowOidText(MIB_TABLE.front()).c_str());
    MibTracef("\nLast MIB variable: %s", RowOidText(MIB_TABLE.back()).c_str());
}

// The walk has passed the last object: the name moves to the next subtree, 1.3.6.1.2.1.34.
void PointPastView(SNMP_EXT_VARBIND& binding) {
    MibTrace("\nSnmpExtensionQuery - try GETNEXT");
    SetOid(binding.Name, MIB_PREFIX, MIB_PREFIX_LENGTH);
    binding.Name.Ids[MIB_PREFIX_LENGTH - 1] += 1;
    binding.Value = {};
    binding.Value.Type = SNMP_EXT_NULL;
}

} // namespace

// The time reference and the trap event are set up before StartWorker, because the worker's passes
// compute an uptime and may raise a trap. Null output pointers are skipped.
MIB_EXPORT int SnmpExtensionInit(uint32_t timeZeroReference, int* trapEvent,
                                 SNMP_EXT_OID* supportedView) {
    DataFolder();
    if (TraceConsole) TraceStart();
    SetTimeZero(timeZeroReference);
    int event = -1;
    {
        std::lock_guard lock(MibLock);
        event = CreateTrapEvent();
    }
    if (event < 0) MibTrace("\nIndicate error ");
    if (trapEvent) *trapEvent = event;
    if (supportedView) SetOid(*supportedView, MIB_PREFIX, MIB_PREFIX_LENGTH);
    if (TraceConsole) TraceTable();
    StartWorker();
    return 1;
}

// MibLock is taken per binding and released for tracing, so the worker can refresh the values
// between two bindings of one query. The first error ends the loop: if the third binding fails,
// errorIndex is 3 and later ones stay untouched. Null bindings answer no error.
MIB_EXPORT int SnmpExtensionQuery(uint8_t requestType, SNMP_EXT_VARBIND* bindings, uint32_t count,
                                  int32_t* errorStatus, int32_t* errorIndex) {
    MibTracef("\n\nSnmpExtensionQuery - RQType: %i NumOfVars: %u", requestType, count);
    int status = SNMP_EXT_NOERROR;
    int index = 0;
    for (std::uint32_t i = 0; i < count && bindings; ++i) {
        SNMP_EXT_VARBIND& binding = bindings[i];
        TraceBinding(int(i + 1), "before", binding);
        {
            std::lock_guard lock(MibLock);
            status = ResolveVarBind(binding, requestType);
        }
        TraceBinding(int(i + 1), "after", binding);
        // For GETNEXT, running off the table is not an error: the name moves out of the view and
        // the remaining bindings are still resolved.
        if (status == SNMP_EXT_NOSUCHNAME && requestType == SNMP_EXT_GETNEXT) {
            PointPastView(binding);
            status = SNMP_EXT_NOERROR;
        }
        if (status != SNMP_EXT_NOERROR) {
            MibTracef("\nSnmpExtensionQuery - Error at index: %u", i + 1);
            index = int(i + 1);
            break;
        }
    }
    MibTracef("\nSnmpExtensionQuery - SNMPAPI_NOERROR  Result: %i", status);
    if (errorStatus) *errorStatus = status;
    if (errorIndex) *errorIndex = index;
    return 1;
}

MIB_EXPORT int SnmpExtensionTrap(SNMP_EXT_OID* enterprise, int32_t* genericTrap,
                                 int32_t* specificTrap, uint32_t* timeStamp,
                                 uint32_t* bindingCount) {
    std::uint16_t code = 0;
    bool taken;
    {
        std::lock_guard lock(MibLock);
        taken = TakeTrap(code);
    }
    if (bindingCount) *bindingCount = 0;
    if (!taken) {
        MibTrace("OK ");
        return 0;
    }
    MibTracef("\nTrap %u send ... ", code);
    if (enterprise) SetOid(*enterprise, UPS_TRAPS, std::size(UPS_TRAPS));
    if (genericTrap) *genericTrap = ENTERPRISE_SPECIFIC;
    if (specificTrap) *specificTrap = code;
    // Unsigned subtraction stays right when the clock wraps: a reference of 4294967000 and a clock
    // of 704 give 1000 ms.
    if (timeStamp) *timeStamp = SnmpExtensionTicks() - TimeZero();
    return 1;
}

MIB_EXPORT void SnmpExtensionClose(void) {
    // The worker must be joined before MibLock is taken here, since its passes take that lock and
    // a join under it could wait forever. The join also comes before the unmapping, as the worker
    // reads the block.
    StopWorker();
    DisconnectSharedMemory();
    std::lock_guard lock(MibLock);
    CloseTrapEvent();
    // A later Init starts as a fresh load would.
    AgentRunning = false;
    ResetMibValues();
    ResetAlarmTracks();
    ResetControlTimers();
    if (TraceConsole) MibTrace("\nDLL_PROCESS_DETACH");
    TraceConsole = false;
    TraceLog = false;
}

// Unloading without Close must not leave the worker running on an unmapped block.
__attribute__((destructor)) static void UnloadLibrary() {
    // After a Close there is no worker, so unloading does not repeat the teardown.
    if (WorkerRunning()) SnmpExtensionClose();
}
