/*
 * Checks the host name, address lookup and open-file limit against values that hold on an ordinary
 * machine.
 */
#include "platform/local_host.h"

#include <gtest/gtest.h>

TEST(LocalHost, NamesThisHostAndResolvesAddresses) {
    EXPECT_FALSE(LocalHostName().empty());
    EXPECT_EQ(FirstAddressOf("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(FirstAddressOf(""), "");
    // The .invalid domain is reserved and does not resolve.
    EXPECT_EQ(FirstAddressOf("no-such-host.invalid"), "");
    EXPECT_GT(OpenFileLimit(), 2u);
}
