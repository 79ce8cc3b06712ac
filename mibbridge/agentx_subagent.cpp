/*
 * Runs a Net-SNMP AgentX subagent in front of a loaded extension library. RunSubagent sets up the
 * agent, lets the library report its subtree in View and registers Handler for it. Handler takes
 * each request through QueryOne, which converts name and value, asks the library and returns its
 * status for the GET, GETNEXT or SET step to translate. Two event descriptors join the same loop:
 * one drains the library's traps, the other ends the loop after a signal.
 */
#include "mibbridge/agentx_subagent.h"

#include "platform/signals.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Has to be the same in init_agent, init_snmp and snmp_shutdown, which know the application by it.
constexpr const char* APP_NAME = "mibbridged";
// Seconds between pings of the master, so the subagent finds snmpd again after a restart.
constexpr int AGENTX_PING_SECONDS = 5;
// snmpTrapOID.0
const oid SNMP_TRAP_OID[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
// An empty OID value is served as zeroDotZero.
const oid ZERO_DOT_ZERO[] = {0, 0};

// Borrowed from RunSubagent's caller and set before any callback is registered, as the callbacks
// use it without a null check.
SNMP_EXTENSION* Extension = nullptr;
SNMP_EXT_OID View{};
std::atomic<bool> StopRequested{false};
// An eventfd written by the signal thread and watched by the agent loop, so that a signal wakes
// the loop.
int StopEvent = -1;

// Net-SNMP's oid is wider than the library's 32-bit components; a name longer than
// SNMP_EXT_OID_MAX is cut to its first components.
void ToExtensionName(const oid* name, size_t length, SNMP_EXT_OID& out) {
    out.Length = static_cast<std::uint32_t>(std::min<size_t>(length, SNMP_EXT_OID_MAX));
    for (std::uint32_t i = 0; i < out.Length; ++i) out.Ids[i] = static_cast<std::uint32_t>(name[i]);
}

void ToExtensionValue(const netsnmp_variable_list& vb, SNMP_EXT_VALUE& out) {
    out = {};
    // Passed over as it is, so the library's type codes have to equal Net-SNMP's ASN_ codes.
    out.Type = vb.type;
    switch (vb.type) {
    case ASN_INTEGER:
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
        if (vb.val.integer) out.Number = static_cast<std::int32_t>(*vb.val.integer);
        break;
    case ASN_OCTET_STR:
        out.Length = static_cast<std::uint32_t>(std::min<size_t>(vb.val_len, SNMP_EXT_STRING_MAX));
        if (vb.val.string) std::memcpy(out.String, vb.val.string, out.Length);
        break;
    case ASN_OBJECT_ID:
        // val_len counts bytes: with an 8-byte oid, 80 bytes are 10 components.
        if (vb.val.objid) ToExtensionName(vb.val.objid, vb.val_len / sizeof(oid), out.Oid);
        break;
    default:
        break;
    }
}

void SetNetsnmpValue(netsnmp_variable_list* vb, const SNMP_EXT_VALUE& value) {
    switch (value.Type) {
    case SNMP_EXT_INTEGER: {
        long number = value.Number;
        snmp_set_var_typed_value(vb, ASN_INTEGER, &number, sizeof number);
        break;
    }
    case SNMP_EXT_COUNTER32:
    case SNMP_EXT_GAUGE32:
    case SNMP_EXT_TIMETICKS: {
        // Taken through 32 unsigned bits first: a stored -1 is 4294967295 here, while a direct
        // widening would fill the upper half with ones.
        u_long number = static_cast<std::uint32_t>(value.Number);
        snmp_set_var_typed_value(vb, value.Type, &number, sizeof number);
        break;
    }
    case SNMP_EXT_OCTET_STRING:
        snmp_set_var_typed_value(vb, ASN_OCTET_STR, value.String,
                                 std::min<std::uint32_t>(value.Length, SNMP_EXT_STRING_MAX));
        break;
    case SNMP_EXT_OBJECT_ID: {
        oid ids[SNMP_EXT_OID_MAX];
        std::copy(value.Oid.Ids, value.Oid.Ids + value.Oid.Length, ids);
        if (value.Oid.Length)
            snmp_set_var_typed_value(vb, ASN_OBJECT_ID, ids, value.Oid.Length * sizeof(oid));
        else
            snmp_set_var_typed_value(vb, ASN_OBJECT_ID, ZERO_DOT_ZERO, sizeof ZERO_DOT_ZERO);
        break;
    }
    default:
        snmp_set_var_typed_value(vb, ASN_NULL, nullptr, 0);
    }
}

// A prefix test: with a View of 7 components, a name is inside when it has at least 7 and the
// first 7 agree.
bool InView(const SNMP_EXT_OID& name) {
    return name.Length >= View.Length && std::equal(View.Ids, View.Ids + View.Length, name.Ids);
}

// One binding through Query; the answer's SNMP error, 0 when it went through.
int QueryOne(std::uint8_t type, netsnmp_variable_list* vb, SNMP_EXT_VARBIND& binding) {
    ToExtensionName(vb->name, vb->name_length, binding.Name);
    if (type == SNMP_EXT_SET)
        ToExtensionValue(*vb, binding.Value);
    else
        binding.Value.Type = SNMP_EXT_NULL;
    std::int32_t status = SNMP_EXT_NOERROR, index = 0;
    Extension->Query(type, &binding, 1, &status, &index);
    return status;
}

void HandleGet(netsnmp_agent_request_info* info, netsnmp_request_info* request) {
    SNMP_EXT_VARBIND binding{};
    switch (QueryOne(SNMP_EXT_GET, request->requestvb, binding)) {
    case SNMP_EXT_NOERROR:
        SetNetsnmpValue(request->requestvb, binding.Value);
        break;
    case SNMP_EXT_NOSUCHNAME:
        // An unknown object is an exception in its own binding, not an error of the whole request,
        // so the other bindings still get their values.
        netsnmp_set_request_error(info, request, SNMP_NOSUCHOBJECT);
        break;
    default:
        netsnmp_set_request_error(info, request, SNMP_ERR_GENERR);
    }
}

void HandleGetNext(netsnmp_agent_request_info* info, netsnmp_request_info* request) {
    SNMP_EXT_VARBIND binding{};
    int status = QueryOne(SNMP_EXT_GETNEXT, request->requestvb, binding);
    // Every error becomes genErr, so the library has to report the end of its view as success with
    // a name outside View, which the test below catches.
    if (status != SNMP_EXT_NOERROR) {
        netsnmp_set_request_error(info, request, SNMP_ERR_GENERR);
        return;
    }
    // Past the last object: no answer here, so snmpd walks on into the next subtree.
    if (!InView(binding.Name)) return;
    oid name[SNMP_EXT_OID_MAX];
    std::copy(binding.Name.Ids, binding.Name.Ids + binding.Name.Length, name);
    snmp_set_var_objid(request->requestvb, name, binding.Name.Length);
    SetNetsnmpValue(request->requestvb, binding.Value);
}

void HandleSet(netsnmp_agent_request_info* info, netsnmp_request_info* request) {
    SNMP_EXT_VARBIND binding{};
    switch (QueryOne(SNMP_EXT_SET, request->requestvb, binding)) {
    case SNMP_EXT_NOERROR:
        break;
    case SNMP_EXT_NOSUCHNAME:
        // The library has one code for an unknown and for a read-only object; in a SET both are
        // answered as notWritable.
        netsnmp_set_request_error(info, request, SNMP_ERR_NOTWRITABLE);
        break;
    case SNMP_EXT_BADVALUE:
        netsnmp_set_request_error(info, request, SNMP_ERR_WRONGTYPE);
        break;
    default:
        netsnmp_set_request_error(info, request, SNMP_ERR_GENERR);
    }
}

int Handler(netsnmp_mib_handler*, netsnmp_handler_registration*, netsnmp_agent_request_info* info,
            netsnmp_request_info* requests) {
    for (netsnmp_request_info* request = requests; request; request = request->next) {
        if (request->processed) continue;
        switch (info->mode) {
        case MODE_GET:
            HandleGet(info, request);
            break;
        case MODE_GETNEXT:
            HandleGetNext(info, request);
            break;
        case MODE_SET_ACTION:
            HandleSet(info, request);
            break;
        default: // the other SET phases have nothing to check or undo
            break;
        }
    }
    // Errors are attached to the single requests above, so the handler itself reports success.
    return SNMP_ERR_NOERROR;
}

// Each signal of the trap event: every waiting trap leaves as a notification with
// snmpTrapOID = enterprise.specific, which snmpd turns back into a v1 trap for v1 sinks.
void SendTraps(int fd, void*) {
    std::uint64_t count;
    (void)!::read(fd, &count, sizeof count);
    SNMP_EXT_OID enterprise{};
    std::int32_t generic = 0, specific = 0;
    std::uint32_t stamp = 0, bindings = 0;
    // One event can stand for several traps, so Trap is asked until it has none left.
    while (Extension->Trap(&enterprise, &generic, &specific, &stamp, &bindings)) {
        oid trap[SNMP_EXT_OID_MAX + 1];
        std::copy(enterprise.Ids, enterprise.Ids + enterprise.Length, trap);
        // 8 components and specific 3 give 9, ending in 3; hence the extra place in trap.
        trap[enterprise.Length] = static_cast<oid>(specific);
        netsnmp_variable_list* vars = nullptr;
        snmp_varlist_add_variable(&vars, SNMP_TRAP_OID, OID_LENGTH(SNMP_TRAP_OID), ASN_OBJECT_ID,
                                  trap, (enterprise.Length + 1) * sizeof(oid));
        send_v2trap(vars);
        // Net-SNMP copies what it is given, so the list is still ours to free.
        snmp_free_varbind(vars);
    }
}

void StopLoop(int fd, void*) {
    std::uint64_t count;
    (void)!::read(fd, &count, sizeof count);
    StopRequested = true;
}

bool RegisterView() {
    oid root[SNMP_EXT_OID_MAX];
    std::copy(View.Ids, View.Ids + View.Length, root);
    // HANDLER_CAN_RWRITE lets SET requests reach Handler; a read-only registration would turn them
    // away before.
    netsnmp_handler_registration* registration = netsnmp_create_handler_registration(
        "kestrelUpsMib", Handler, root, View.Length, HANDLER_CAN_RWRITE);
    return registration && netsnmp_register_handler(registration) == MIB_REGISTERED_OK;
}

// Has to run before init_agent, which reads the role: 1 makes the process a subagent instead of a
// master of its own.
void ConfigureAgent(const std::string& agentxSocket) {
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET,
                          agentxSocket.c_str());
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL,
                       AGENTX_PING_SECONDS);
    // The subagent serves numbers: no MIB files to parse (unless asked for), no state of its
    // own and no snmpd configuration.
    ::setenv("MIBS", "", 0);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    snmp_enable_stderrlog();
}

} // namespace

int RunSubagent(SNMP_EXTENSION& extension, const std::string& agentxSocket) {
    Extension = &extension;
    // Blocked before SignalThread and Init, because new threads inherit the signal mask; a thread
    // with SIGTERM unblocked could take the signal and end the process by its default action.
    BlockSignals({SIGTERM, SIGINT});
    StopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    SignalThread signals({SIGTERM, SIGINT}, [](int) {
        std::uint64_t one = 1;
        (void)!::write(StopEvent, &one, sizeof one);
    });
    ConfigureAgent(agentxSocket);
    if (init_agent(APP_NAME) != 0 || StopEvent < 0 || !signals.IsOk()) {
        std::fprintf(stderr, "mibbridged: the SNMP agent library did not start\n");
        return 1;
    }
    int trapEvent = -1;
    // Init fills View, so RegisterView has to come after it. A trapEvent left at -1 means there is
    // no event to watch.
    extension.Init(SnmpExtensionTicks(), &trapEvent, &View);
    if (!RegisterView()) std::fprintf(stderr, "mibbridged: the UPS-MIB view was not registered\n");
    if (trapEvent >= 0) register_readfd(trapEvent, SendTraps, nullptr);
    // agent_check_and_process(1) blocks until a descriptor is ready or an alarm is due; without
    // this registration a stop could go unnoticed until then.
    register_readfd(StopEvent, StopLoop, nullptr);
    init_snmp(APP_NAME);
    while (!StopRequested) agent_check_and_process(1);
    // The loop lets go of the descriptors first, then the agent shuts down, so that no callback
    // reaches the library after Close.
    if (trapEvent >= 0) unregister_readfd(trapEvent);
    unregister_readfd(StopEvent);
    snmp_shutdown(APP_NAME);
    extension.Close();
    ::close(StopEvent);
    return 0;
}
