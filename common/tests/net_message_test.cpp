/*
 * Checks how a message becomes a mailslot payload, how its port and address are chosen, and that
 * it arrives as a UDP datagram. The first tests call the building blocks directly. The fixture's
 * tests send to a MailslotListener on this machine and compare the bytes received.
 * NetMessageAction takes its receivers from the global INI, so the fixture resets that before and
 * after each test.
 */
#include "common/messages/net_message.h"

#include "common/config/ini_structure.h"
#include "tests/rig/mailslot_listener.h"

#include <cstdio>
#include <string>

using namespace std::string_literals;

namespace {

template <std::size_t N> void Set(char (&field)[N], const std::string& value) {
    // A value longer than the field is cut, and the NUL always fits.
    std::snprintf(field, N, "%s", value.c_str());
}

constexpr std::uint32_t LOOPBACK = 0x0100007F; // 127.0.0.1 in network byte order

class NetMessageTest : public testing::Test {
  protected:
    void SetUp() override { INI = INI_STRUCTURE{}; }
    void TearDown() override { INI = INI_STRUCTURE{}; }
};

} // namespace

TEST(MailslotPayload, SenderEmptyTextAndMessageEachEndWithANul) {
    EXPECT_EQ(MailslotPayload("PC1", "UPS1: on battery"), "PC1\0\0UPS1: on battery\0"s);
    // Each '$' becomes a NUL. The expected literal is split because "\05" would be read as a
    // single octal escape, and the s suffix keeps the NULs inside the compared string.
    EXPECT_EQ(MailslotPayload("PC1", "cost $5"), "PC1\0\0cost \0"
                                                 "5\0"s);
    EXPECT_EQ(MailslotPayload("P$C", ""), "P\0C\0\0\0"s);
}

TEST(MailslotPort, TheVariableTakesThePlaceOfTheConstantWhenItIsAPort) {
    ::unsetenv(MAILSLOT_PORT_VARIABLE);
    EXPECT_EQ(MailslotPort(), MAILSLOT_PORT);
    // The whole value must be a number from 1 to 65535; anything else falls back to the constant.
    for (auto [value, port] : {std::pair{"5000", 5000},
                               {"65535", 65535},
                               {"0", MAILSLOT_PORT},
                               {"65536", MAILSLOT_PORT},
                               {"12ab", MAILSLOT_PORT},
                               {"-1", MAILSLOT_PORT},
                               {"", MAILSLOT_PORT}}) {
        ::setenv(MAILSLOT_PORT_VARIABLE, value, 1);
        EXPECT_EQ(MailslotPort(), port) << value;
    }
    ::unsetenv(MAILSLOT_PORT_VARIABLE);
}

TEST(MailslotTarget, AllComputersIsTheBroadcastAndNamesAreResolved) {
    UdpEndpoint target;
    ASSERT_TRUE(MailslotTarget(MAILSLOT_ALL, target));
    EXPECT_EQ(target.Addr, 0xFFFFFFFFu);
    EXPECT_EQ(target.Port, MailslotPort());
    ASSERT_TRUE(MailslotTarget("127.0.0.1", target));
    EXPECT_EQ(target.Addr, LOOPBACK);
    ASSERT_TRUE(MailslotTarget("localhost", target));
    // The name may resolve to any loopback address, so only the first octet is compared. It sits
    // in the low byte: 0x0100007F & 0xFF is 127.
    EXPECT_EQ(target.Addr & 0xFF, 127u);
    EXPECT_FALSE(MailslotTarget("no-such-host.invalid", target));
}

TEST_F(NetMessageTest, OneDatagramWithTheExactPayload) {
    MailslotListener listener;
    EXPECT_EQ(SendMailslotMessage("127.0.0.1", "UPS1: on battery $NAME"), 1);
    EXPECT_EQ(listener.Next(), UdpLocalHostName() + "\0\0UPS1: on battery \0NAME\0"s);
    EXPECT_EQ(SendMailslotMessage("no-such-host.invalid", "x"), 0);
    EXPECT_EQ(SendMailslotMessage("", "x"), 0);
}

TEST_F(NetMessageTest, EachNamedComputerInOrderAndTheUnreachableOneSkipped) {
    MailslotListener listener;
    INI.MessConfigType = 1;
    Set(INI.Mess[0].Name, "127.0.0.1");
    Set(INI.Mess[2].Name, "no-such-host.invalid");
    // Entries 0 and 9 are reached across empty ones and past the failure at entry 2, so exactly
    // two datagrams arrive.
    Set(INI.Mess[9].Name, "localhost");
    NetMessageAction("first");
    std::string payload = UdpLocalHostName() + "\0\0first\0"s;
    EXPECT_EQ(listener.Next(), payload);
    EXPECT_EQ(listener.Next(), payload);
    EXPECT_EQ(listener.Next(200), "<none>");
}
