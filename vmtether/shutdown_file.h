// "ups_shut.bat": the shell script the agent runs before the system shutdown. It hands
// hvshutdown the hosts, the test switch, the loop counter, the sleep delay and the machines
// to stop in order, each with its delay and host.
#pragma once

#include "vmtether/hyperv_conf.h"

#include <string>
#include <vector>

std::string ShutdownFilePath(); // DataFolder() + "ups_shut.bat"

// Whether a name may stand in the script. The script quotes for sh, yet the lists are also
// split on commas and a name can reach a PowerShell host, so only a strict set passes:
// hosts ASCII letters, digits, '.', '-' and ":port"; machines also ' ', '_', '(', ')', '+'.
bool IsSafeHostName(const std::string& name);
bool IsSafeMachineName(const std::string& name);
// The names of the settings that would reach the script and fail those sets, in list order.
std::vector<std::string> RefusedNames(const HYPERV_SETTINGS& settings);

// The script's whole text (LF line ends).
std::string ShutdownFileText(const HYPERV_SETTINGS& settings, const std::string& programFolder);
// Replaces the file whole (mode 0755, root's). 0; 5 access denied; else the errno.
int WriteShutdownFile(const HYPERV_SETTINGS& settings, const std::string& path,
                      const std::string& programFolder);
