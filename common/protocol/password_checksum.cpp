/*
 * Adds up text bytes in 16 bits; null gives 0.
 */
#include "common/protocol/password_checksum.h"

WORD PasswordChecksum(const char* text) {
    WORD sum = 0;
    // Byte 0xFF counts as -1 whether or not plain char is signed.
    for (const char* p = text; p && *p; ++p) sum += static_cast<WORD>(static_cast<signed char>(*p));
    return sum;
}
