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
