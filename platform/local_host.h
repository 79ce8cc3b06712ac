// What the sockets layer tells about this host.
#pragma once

#include <string>

// This host's name; empty when it cannot be read.
std::string LocalHostName();
// The first IPv4 address that name resolves to, dotted; empty when it resolves to none.
std::string FirstAddressOf(const std::string& host);
// How many descriptors (and so sockets) this process may hold open.
unsigned OpenFileLimit();
