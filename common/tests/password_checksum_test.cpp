/*
 * Checks a 16-bit checksum that adds bytes as signed values, so "abc" gives 97 + 98 + 99 = 294 and
 * "\xFF" adds -1.
 */
#include "common/protocol/password_checksum.h"

#include <gtest/gtest.h>

TEST(PasswordChecksum, SumsSignedBytes) {
    EXPECT_EQ(PasswordChecksum("abc"), 294);
    EXPECT_EQ(PasswordChecksum("\xFF"), 65535);
    EXPECT_EQ(PasswordChecksum("\x80\x80"), 65280); // -128 twice
    EXPECT_EQ(PasswordChecksum(""), 0);
    EXPECT_EQ(PasswordChecksum(nullptr), 0);
    // Wraps modulo 65536: 700 times 'z' (122) is 85400.
    EXPECT_EQ(PasswordChecksum(std::string(700, 'z').c_str()), 85400 - 65536);
}
