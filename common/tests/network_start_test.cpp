/*
 * Checks the reading of leading digits into a 16-bit value and the trace printed when the network
 * starts. ParseNumber returns the digit count and stores the value through its pointer, while the
 * trace of InitWinsock is captured from standard output.
 */
#include "common/protocol/network_start.h"

#include "common/debug_print.h"

#include <gtest/gtest.h>

TEST(ParseNumber, ReadsLeadingDigitsInto16Bits) {
    struct Case {
        const char* text;
        WORD value;
        int digits;
    };
    const Case cases[] = {
        {"12ab", 12, 2}, {"70000", 4464, 5}, {"ab", 0, 0},  {"", 0, 0},
        {" 5", 0, 0},    {"-5", 0, 0},       {"007", 7, 3},
    };
    for (const auto& c : cases) {
        // The preset 999 shows that 0 is stored even when no digit is found.
        WORD value = 999;
        EXPECT_EQ(ParseNumber(c.text, &value), c.digits) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(InitWinsock, StartsOnceAndTracesTheLocalHost) {
    DEBUG_STATE saved = Debug;
    Debug.Console = true;
    testing::internal::CaptureStdout();
    // The trace comes with the first start only, so nothing in the same process may call
    // InitWinsock earlier.
    EXPECT_EQ(InitWinsock(), 0);
    std::string first = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitWinsock(), 0);
    std::string second = testing::internal::GetCapturedStdout();
    Debug = saved;

    EXPECT_EQ(first.rfind("\nOpen WINSOCK.DLL ... ", 0), 0u) << first;
    for (const char* line : {"   \nVersion: 1.1", "   \nStatus: ", "   \nMax.sockets: ",
                             "   \nMax.UDP datagram size: 65507", "   \nLocal IP address: "})
        EXPECT_NE(first.find(line), std::string::npos) << line;
    EXPECT_TRUE(first.ends_with("\n\n"));
    EXPECT_EQ(second, "");
}
