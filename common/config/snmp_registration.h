// Registration of the SNMP extension with the system's snmpd: a snmpd.conf.d fragment that
// makes snmpd the AgentX master on a socket for the kestrel group, with the views of the
// UPS-MIB, and the mibbridge service that hosts libmibbridge.so as its subagent.
#pragma once

#include <string>

// The AgentX socket of the fragment, where mibbridged connects by default.
inline constexpr const char* SNMP_AGENTX_SOCKET = "/run/kestrel-agentx/master";
inline constexpr const char* MIBBRIDGE_UNIT = "mibbridge.service";
inline constexpr const char* SNMPD_UNIT = "snmpd.service";

// Where the fragment lies: $KESTREL_INSTALL_ROOT (empty or unset: /) +
// "etc/snmp/snmpd.conf.d/kestrel.conf".
std::string SnmpFragmentPath();
// The fragment's text.
std::string SnmpFragment();

// Non-zero flag writes the fragment (creating its folder), then, where systemd runs, restarts
// snmpd and enables and starts mibbridge.service; 0 removes the fragment and, when there was
// one, stops and disables the service and restarts snmpd. systemctl is $KESTREL_SYSTEMCTL
// when set. Returns 0, or the error of the first failing step: the errno of a file step or of
// starting systemctl, EIO when systemctl failed; removing a fragment that is not there gives
// ENOENT.
int RegisterSnmpAgent(int flag);
