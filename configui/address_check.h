// The address of an agent that serves a device, as the editing programs accept it.
#pragma once

#include <string_view>

// A dotted IPv4 address (four decimal parts 0-255 without leading zeros, neither 0.0.0.0 nor
// 255.255.255.255) or a host name (labels of 1-63 letters, digits and hyphens, no hyphen at
// either end, joined by dots), at most 31 bytes: the stored field holds 32 with its zero, and
// a name cut short would name another host.
bool IsAgentAddress(std::string_view text);
