// mibbridged's AgentX side: registers the library's view with snmpd as one handler, turns
// snmpd's GET, GETNEXT and SET into Query calls and the library's traps into notifications.
#pragma once

#include "mibbridge/extension_library.h"

#include <string>

// Runs until SIGTERM or SIGINT; the library is initialised here and closed before the return.
// Returns the exit code: 0, or 1 when the agent library could not start.
int RunSubagent(SNMP_EXTENSION& extension, const std::string& agentxSocket);
