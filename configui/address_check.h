// The address of an agent that serves a device, as the editing programs accept it.
#pragma once

#include <cstddef>
#include <string_view>

// A dotted IPv4 address (four decimal parts 0-255 without leading zeros, neither 0.0.0.0 nor
// 255.255.255.255) or a host name (labels of 1-63 letters, digits and hyphens, no hyphen at
// either end, joined by dots), at most 31 bytes: the stored field holds 32 with its zero, and
// a name cut short would name another host.
bool IsAgentAddress(std::string_view text);
// The same forms up to maxLength bytes: a server or computer name of a field with
// maxLength + 1 bytes.
bool IsHostAddress(std::string_view text, std::size_t maxLength);
// An e-mail address of at most maxLength bytes: one "@" with text on both sides, and no blank,
// control character, "<" or ">", which would break the mail's envelope or headers.
bool IsEmailAddress(std::string_view text, std::size_t maxLength);
