/*
 * Turns the settings into a one-command shell script and checks beforehand that the names fit into
 * it. The text builder does not check names itself, so RefusedNames must have come back empty
 * before a file is written. The machines' names, delays and hosts go out as three lists matched by
 * position.
 */
#include "vmtether/shutdown_file.h"

#include "common/folders.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <regex>

namespace {

// A single quote closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// " -name 'a','b'", or " -name 'NO'" for an empty list; the names passed the strict sets.
template <class Item, class Name>
std::string QuotedList(const char* option, const std::vector<Item>& items, Name name) {
    // The shell joins 'a','b' into the one argument a,b. Names are not escaped here, so a quote in
    // one would end its string early.
    std::string out = std::string(" ") + option + " ";
    if (items.empty()) return out + "'NO'";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ",'" : "'") + name(items[i]) + "'";
    return out;
}

} // namespace

std::string ShutdownFilePath() {
    return DataFolder() + "ups_shut.bat";
}

bool IsSafeHostName(const std::string& name) {
    // regex_match must cover the whole name, so an empty name fails, and so does "hv1:" without a
    // port.
    static const std::regex host("[A-Za-z0-9.-]+(:[0-9]{1,5})?");
    return std::regex_match(name, host);
}

bool IsSafeMachineName(const std::string& name) {
    static const std::regex machine("[A-Za-z0-9. _()+-]+");
    return std::regex_match(name, machine);
}

std::vector<std::string> RefusedNames(const HYPERV_SETTINGS& settings) {
    // Each bad name is listed once, however often it occurs. The Vms list is not checked because
    // it never goes into the script.
    std::vector<std::string> refused;
    auto check = [&](const std::string& name, bool safe) {
        if (!safe && std::find(refused.begin(), refused.end(), name) == refused.end())
            refused.push_back(name);
    };
    for (const TServerData& server : settings.Servers)
        check(server.ServerName, IsSafeHostName(server.ServerName));
    for (const TVmsData& vm : settings.DependentVms) {
        check(vm.VmsName, IsSafeMachineName(vm.VmsName));
        check(vm.HostName, IsSafeHostName(vm.HostName));
    }
    return refused;
}

std::string ShutdownFileText(const HYPERV_SETTINGS& settings, const std::string& programFolder) {
    // exec replaces the shell, so the program's exit status becomes the script's.
    std::string line = "exec " + ShellQuoted(programFolder + "hvshutdown");
    line += QuotedList("-hosts", settings.Servers,
                       [](const TServerData& server) { return server.ServerName; });
    // The switch is inverted: a test means -run false.
    line += settings.TestScript ? " -run false" : " -run true";
    line += " -loop " + std::to_string(settings.LoopCounter);
    line += " -sleep " + std::to_string(settings.SleepDelay);
    const auto& vms = settings.DependentVms;
    line += QuotedList("-vms", vms, [](const TVmsData& vm) { return vm.VmsName; });
    // SQL with delay 30 on HV2, then WEB with 10 on HV1, gives -vms 'SQL','WEB' -vmdelay 30,10
    // -vmhost 'HV2','HV1'. Without machines the three are 'NO', 0 and 'NO'.
    line += " -vmdelay ";
    if (vms.empty()) line += "0";
    for (std::size_t i = 0; i < vms.size(); ++i) {
        if (i) line += ',';
        line += std::to_string(vms[i].Delay);
    }
    line += QuotedList("-vmhost", vms, [](const TVmsData& vm) { return vm.HostName; });
    return std::string("#!/bin/sh\n\n").append(line).append("\n");
}

int WriteShutdownFile(const HYPERV_SETTINGS& settings, const std::string& path,
                      const std::string& programFolder) {
    int error = WriteFileAtomically(path, ShutdownFileText(settings, programFolder), 0755);
    return error == EACCES || error == EPERM || error == EROFS ? 5 : error;
}
