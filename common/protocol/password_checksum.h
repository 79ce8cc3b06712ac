// The 16-bit checksum that the configuration and the UDP agent protocol carry instead of a
// password.
#pragma once

#include "common/config/ini_structure.h"

// Sum of the text's bytes taken as signed 8-bit values, modulo 65536; 0 for an empty text.
WORD PasswordChecksum(const char* text);
