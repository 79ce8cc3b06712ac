// Registration of the SNMP extension with the system's snmpd: a snmpd.conf.d fragment that
// makes snmpd the AgentX master, so that it accepts the subagent that hosts libmibbridge.so.
#pragma once

#include <string>

// Where the fragment lies: $KESTREL_INSTALL_ROOT (empty or unset: /) +
// "etc/snmp/snmpd.conf.d/kestrel.conf".
std::string SnmpFragmentPath();

// Non-zero flag writes the fragment (creating its folder), 0 removes it. Returns 0, or the
// errno of the failing step; removing a fragment that is not there gives ENOENT.
int RegisterSnmpAgent(int flag);
