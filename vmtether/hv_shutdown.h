// hvshutdown: stops the listed virtual machines in order before the system shutdown. Each
// machine gets a clean shutdown request through its shutdown component, is polled until it
// is off, and then its delay passes; a machine is never forced off.
#pragma once

#include "vmtether/hyperv_conf.h"

#include <chrono>
#include <string>
#include <vector>

struct HV_SHUTDOWN_OPTIONS {
    std::vector<std::string> Hosts;
    bool Run = true; // false: a test run, which only queries and traces
    int Loop = 3;    // polls of a machine's state at most
    int Sleep = 15;  // seconds between polls
    std::vector<std::string> Vms;
    std::vector<int> VmDelay;
    std::vector<std::string> VmHost;
};

// The command line as the shutdown file writes it (after the shell took the quotes away):
// -hosts A,B -run true -loop 3 -sleep 15 -vms X,Y -vmdelay 30,10 -vmhost B,A; "NO" is an
// empty list. False with error set for anything else.
bool ParseShutdownOptions(const std::vector<std::string>& args, HV_SHUTDOWN_OPTIONS& options,
                          std::string& error);

// Stops the machines; hosts' accounts come from settings. 0 when every machine of a real run
// is off (or a test run found every one), 1 when one was not.
int RunHvShutdown(const HV_SHUTDOWN_OPTIONS& options, const HYPERV_SETTINGS& settings,
                  std::chrono::seconds timeout = WMI_DEFAULT_TIMEOUT);

int HvShutdownMain(int argc, char** argv);
