/*
 * Checks the address rules at their edges: texts exactly at a limit, one byte past it, and forms
 * that break a single rule. The checks are pure functions, so the tests need no setup and can run
 * in any order.
 */
#include "configui/address_check.h"

#include <gtest/gtest.h>
#include <string>

TEST(AddressCheckTest, AcceptsAddressesAndHostNames) {
    const std::string accepted[] = {"192.168.1.10",  "10.0.0.1",   "127.0.0.1",
                                    "ups-2.example", "host.local", "a",
                                    "UPS1",          "0.0.0.1",    std::string(31, 'u')};
    for (const auto& text : accepted) EXPECT_TRUE(IsAgentAddress(text)) << text;
}

TEST(AddressCheckTest, RefusesWhatWouldNameAnotherHostOrNone) {
    const std::string refused[] = {"",
                                   "1.2.3",
                                   "300.1.1.1",
                                   "1.2.3.4.5",
                                   "0.0.0.0",
                                   "255.255.255.255",
                                   "192.168.01.1",
                                   "1..2.3",
                                   ".host",
                                   "host.",
                                   "a b",
                                   "-host",
                                   "host-",
                                   "ho_st",
                                   "höst",
                                   "1.2.3.4 ",
                                   std::string(32, 'a'),
                                   std::string(40, 'b'),
                                   std::string(64, 'c') + ".x"};
    for (const auto& text : refused) EXPECT_FALSE(IsAgentAddress(text)) << text;
}

TEST(AddressCheckTest, HostAddressesTakeTheLengthOfTheirField) {
    // 63 + 1 + 63 makes 127, so both labels and the whole text sit exactly on their limits.
    EXPECT_TRUE(IsHostAddress(std::string(63, 'a') + "." + std::string(63, 'b'), 127));
    // 128 bytes fit into 200, so only the 64 letter label can cause the refusal.
    EXPECT_FALSE(IsHostAddress(std::string(63, 'a') + "." + std::string(64, 'b'), 200));
    // Both labels are valid here, but 60 + 1 + 60 makes 121 bytes, more than 63.
    EXPECT_FALSE(IsHostAddress(std::string(60, 'a') + "." + std::string(60, 'b'), 63));
    EXPECT_FALSE(IsHostAddress("smtp example", 127));
}

TEST(AddressCheckTest, EmailAddressesHaveOneAtWithTextOnBothSides) {
    for (const char* text : {"ops@example.com", "a@b", "first.last+tag@host.local"})
        EXPECT_TRUE(IsEmailAddress(text, 127)) << text;
    for (const char* text : {"", "@example.com", "ops@", "ops", "a@b@c", "ops @x", "<ops@x>",
                             "ops@x>", "ops@x\r\nRCPT TO:<y@z>", "ops@\tx"})
        EXPECT_FALSE(IsEmailAddress(text, 127)) << text;
    // "@bcdefg" has 7 bytes: 120 letters give exactly 127, and one more gives 128.
    EXPECT_TRUE(IsEmailAddress(std::string(120, 'a') + "@bcdefg", 127));
    EXPECT_FALSE(IsEmailAddress(std::string(121, 'a') + "@bcdefg", 127)) << "too long, not cut";
}
