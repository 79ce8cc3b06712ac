// The Warden service on Linux: a systemd unit under the install root, driven through systemctl
// where systemd runs and through the running service's pid file and signals where it does not;
// the companion's start at logon is one XDG autostart entry.
#pragma once

#include <string>

// $KESTREL_INSTALL_ROOT when set, else "/"; ends in '/'. Every file below is under it.
std::string InstallRoot();
std::string ServiceUnitPath();    // etc/systemd/system/warden.service
std::string AutostartEntryPath(); // etc/xdg/autostart/wardusr.desktop
// The running service's pid file in the runtime folder.
std::string ServicePidFilePath();
// Whether systemd manages this system (its run/systemd/system folder exists).
bool SystemdRuns();
// The companion program beside the agent.
std::string CompanionPath();

// Writes the unit (enabled for start at boot unless demand); 0, 1 when the program's own
// path is unknown, or the errno of the failed write.
int CmdInstallService(bool demand);
// Stops the service when it runs and removes the unit.
void CmdRemoveService();
void CmdStartService();
void CmdStopService();
// Writes the companion's autostart entry: 0 written, 1 failed.
int CreateLogonTask(const std::string& companionPath);
// Removes the companion's autostart entry.
void DeleteRunValue();
