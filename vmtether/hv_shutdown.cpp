/*
 * Stops a list of virtual machines one after another and reports success or failure through the
 * exit code. The command line is parsed into parallel lists of machines, delays and hosts; for
 * each index the host's account is looked up, a WMI connection opened, the machine found by its
 * display name, asked to shut down and polled. A machine that fails does not keep the later ones
 * from being tried. Each connection serves one machine, so nothing but the overall result passes
 * from one to the next.
 */
#include "vmtether/hv_shutdown.h"

#include "common/debug_print.h"

#include <algorithm>
#include <charconv>
#include <thread>

namespace {

constexpr int STATE_ENABLED = 2;
constexpr int STATE_DISABLED = 3;
constexpr long long RETURN_JOB_STARTED = 4096;

// "30,10" gives 30 and 10: at the last item comma is npos, and substr clips the huge length to the
// rest. An empty text gives one empty item; only NO gives an empty list.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    if (text == "NO") return items;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// The whole text must be a number from 0 up: "15s" stops before the end, "-1" is negative and an
// overflowing number sets error, so all three fail.
bool ToNumber(const std::string& text, int& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

const TServerData* FindServer(const HYPERV_SETTINGS& settings, const std::string& name) {
    for (const TServerData& server : settings.Servers)
        if (server.ServerName == name) return &server;
    return nullptr;
}

// One object of the query, or nothing (traced).
std::optional<WMI_OBJECT> QueryOne(WmiConnection& services, const std::string& query) {
    std::vector<WMI_OBJECT> objects;
    unsigned long result = services.ExecQuery(query, objects);
    if (result != WMI_OK) {
        DebugPrintf("\nhvshutdown: query failed [%s]. Err code = %lx (%s)", query.c_str(), result,
                    services.LastError().c_str());
        return std::nullopt;
    }
    // An empty result is no query error and goes untraced here; the callers report it.
    if (objects.empty()) return std::nullopt;
    return objects[0];
}

// A missing or unreadable state becomes 0, which is neither enabled nor disabled, so it is not
// taken for off.
int MachineState(const WMI_OBJECT& machine) {
    const WMI_VALUE* state = machine.Find("EnabledState");
    return state && state->Integer() ? static_cast<int>(*state->Integer()) : 0;
}

std::string Text(const WMI_OBJECT& object, const char* name) {
    const WMI_VALUE* value = object.Find(name);
    return value && !value->Null ? value->Text : "";
}

bool RequestShutdown(WmiConnection& services, const std::string& machineId) {
    auto component = QueryOne(services, "select * from Msvm_ShutdownComponent where SystemName='" +
                                            WqlEscape(machineId) + "'");
    if (!component) {
        DebugPrint("\nhvshutdown: no shutdown component (integration services off?), left running");
        return false;
    }
    std::map<std::string, std::string> selectors;
    for (const char* key :
         {"CreationClassName", "DeviceID", "SystemCreationClassName", "SystemName"})
        selectors[key] = Text(*component, key);
    WMI_OBJECT output;
    unsigned long result =
        services.InvokeMethod("Msvm_ShutdownComponent", selectors, "InitiateShutdown",
                              {{"Force", "false"}, {"Reason", "UPS power shutdown"}}, output);
    const WMI_VALUE* value = output.Find("ReturnValue");
    auto code = value ? value->Integer() : std::nullopt;
    // 4096 means the host took the request as a job still under way; that counts as accepted
    // because WaitUntilOff checks the outcome.
    if (result != WMI_OK || !code || (*code != 0 && *code != RETURN_JOB_STARTED)) {
        DebugPrintf("\nhvshutdown: InitiateShutdown refused. Err code = %lx, return %lld (%s)",
                    result, code.value_or(-1), services.LastError().c_str());
        return false;
    }
    return true;
}

// Sleeps before each query, so Loop 3 and Sleep 15 give the machine at least 45 seconds. A failed
// query counts as state 0 and uses up one poll. With Loop 0 the result is false at once.
bool WaitUntilOff(WmiConnection& services, const std::string& query,
                  const HV_SHUTDOWN_OPTIONS& options) {
    for (int poll = 0; poll < options.Loop; ++poll) {
        std::this_thread::sleep_for(std::chrono::seconds(options.Sleep));
        auto machine = QueryOne(services, query);
        int state = machine ? MachineState(*machine) : 0;
        DebugPrintf("\nhvshutdown: poll %d, state %d", poll + 1, state);
        if (state == STATE_DISABLED) return true;
    }
    return false;
}

// Stops one machine; false when it is not known to be off.
bool StopMachine(const HV_SHUTDOWN_OPTIONS& options, const HYPERV_SETTINGS& settings,
                 std::size_t index, std::chrono::seconds timeout) {
    const std::string& name = options.Vms[index];
    const std::string& hostName = options.VmHost[index];
    DebugPrintf("\nhvshutdown: %s on %s", name.c_str(), hostName.c_str());
    const TServerData* server = FindServer(settings, hostName);
    if (!server) {
        DebugPrint("\nhvshutdown: host not in vmtether.conf, skipped");
        return false;
    }
    CHyperV host(timeout);
    if (host.Connect(server) != 0) {
        DebugPrint("\nhvshutdown: cannot connect with the server, skipped");
        return false;
    }
    std::string query = host.MachineQuery(" and ElementName='" + WqlEscape(name) + "'");
    auto machine = QueryOne(*host.Services(), query);
    if (!machine) {
        DebugPrint("\nhvshutdown: no such virtual machine, skipped");
        return false;
    }
    int state = MachineState(*machine);
    DebugPrintf("\nhvshutdown: state %d", state);
    // A test run succeeds once the machine is found, whatever its state.
    if (!options.Run) {
        DebugPrint("\nhvshutdown: test run, not stopped");
        return true;
    }
    if (state == STATE_DISABLED) return true;
    if (state != STATE_ENABLED) DebugPrint("\nhvshutdown: not running, asked to stop anyway");
    std::string id = Text(*machine, "Name");
    // Polls by the machine's id from here on, since ElementName is a display name that can be
    // changed or shared.
    std::string byId = "select * from Msvm_ComputerSystem where Name='" + WqlEscape(id) + "'";
    bool off =
        RequestShutdown(*host.Services(), id) && WaitUntilOff(*host.Services(), byId, options);
    DebugPrint(off ? "\nhvshutdown: stopped" : "\nhvshutdown: still running");
    // The delay passes even if the machine is still running, but not for one that was already off
    // or was skipped.
    std::this_thread::sleep_for(std::chrono::seconds(options.VmDelay[index]));
    return off;
}

} // namespace

bool ParseShutdownOptions(const std::vector<std::string>& args, HV_SHUTDOWN_OPTIONS& options,
                          std::string& error) {
    options = {};
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) {
            error = "missing value of " + option;
            return false;
        }
        const std::string& value = args[i + 1];
        bool ok = true;
        if (option == "-hosts") {
            options.Hosts = SplitList(value);
        } else if (option == "-run") {
            ok = value == "true" || value == "false";
            options.Run = value == "true";
        } else if (option == "-loop") {
            ok = ToNumber(value, options.Loop);
        } else if (option == "-sleep") {
            ok = ToNumber(value, options.Sleep);
        } else if (option == "-vms") {
            options.Vms = SplitList(value);
        } else if (option == "-vmdelay") {
            options.VmDelay.clear();
            // A value of "0" leaves the list empty, which fits an empty -vms; the single-machine
            // case is filled in after the loop.
            for (const std::string& item :
                 value == "0" ? std::vector<std::string>{} : SplitList(value))
                ok = ok && ToNumber(item, options.VmDelay.emplace_back());
        } else if (option == "-vmhost") {
            options.VmHost = SplitList(value);
        } else {
            ok = false;
        }
        if (!ok) {
            error = "invalid " + option + " " + value;
            return false;
        }
    }
    // A single machine with delay 0 reads "-vmdelay 0" too.
    if (options.VmDelay.empty() && options.Vms.size() == 1) options.VmDelay.push_back(0);
    // StopMachine uses one index for all three lists without checking bounds, so they must be
    // equally long.
    if (options.Vms.size() != options.VmDelay.size() ||
        options.Vms.size() != options.VmHost.size()) {
        error = "-vms, -vmdelay and -vmhost differ in length";
        return false;
    }
    return true;
}

int RunHvShutdown(const HV_SHUTDOWN_OPTIONS& options, const HYPERV_SETTINGS& settings,
                  std::chrono::seconds timeout) {
    DebugPrintf("\nhvshutdown: %zu machines, %s run", options.Vms.size(),
                options.Run ? "real" : "test");
    bool all = true;
    // StopMachine stands left of &&, so it runs even after an earlier machine failed.
    for (std::size_t i = 0; i < options.Vms.size(); ++i)
        all = StopMachine(options, settings, i, timeout) && all;
    DebugPrint("\n");
    return all ? 0 : 1;
}

// Returns 2 for a bad command line, apart from the 0 and 1 of a run.
int HvShutdownMain(int argc, char** argv) {
    Debug.Console = true;
    Debug.Log = true;
    SetDebugLogName(DEBUG_LOG_SETUP);
    SetDebugLogReady(true);
    HV_SHUTDOWN_OPTIONS options;
    std::string error;
    if (!ParseShutdownOptions({argv + 1, argv + argc}, options, error)) {
        DebugPrintf("\nhvshutdown: %s\n", error.c_str());
        return 2;
    }
    HYPERV_SETTINGS settings;
    // Unreadable settings do not end the program; machines whose host is then unknown are skipped
    // and make the result 1.
    if (LoadSettings(settings) != 0) DebugPrint("\nhvshutdown: cannot read vmtether.conf");
    return RunHvShutdown(options, settings);
}
