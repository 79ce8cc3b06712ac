// Decimal text to number, as the configuration files and the date texts are read everywhere.
#pragma once

#include <cstdint>

// Skips leading white space, takes an optional sign and the digits up to the first other
// character (0 when there are none). Out-of-range values saturate at the limits of a 32-bit
// signed long, whatever the width of long on this machine, so "4294967296" reads as
// 2147483647 and its low 16 bits as 65535.
std::int32_t TextToLong32(const char* text);
