// The save road of the configuration programs: the edited copy into INI, every ini file
// written, the SNMP extension registered or removed, and the agent's restart.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// The command line of the restart, also the failure box's text.
inline constexpr const char* RESTART_COMMAND = "Wardsvc -restart";

struct SaveOutcome {
    int Error = 0;                 // 0 saved, else why not (SaveINI's answer)
    bool NotAdministrator = false; // the user may not write the configuration
};

// Copies INICopy whole into INI, rewrites an SMTP password still in the older form protected,
// runs the administrator test and SaveINI; after a good save RegisterSnmpAgent with [Network]
// SNMP of INI (a failed registration is only traced).
SaveOutcome SaveEditedConfiguration();

// The restart question's Confirm is the shield where the restart asks for elevation.
bool RestartNeedsShield();

// Starts the agent's restart without waiting, then done; when it cannot start, done runs once
// the box that says so has been read.
void RestartAgentThen(QWidget* parent, const std::function<void()>& done);
