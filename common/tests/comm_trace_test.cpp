/*
 * Checks how TraceByte gathers bytes into lines and how CommTrace adds a time-stamped text. The
 * pending bytes outlive a single test, so SetUp flushes them before the capture starts; the other
 * way round, the flush itself would show up in the output.
 */
#include "common/comm_trace.h"

#include "common/debug_print.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

struct CommTraceTest : ::testing::Test {
    void SetUp() override {
        Debug.Console = true;
        Debug.Level = 3;
        TraceByte(0, TRACE_FLUSH); // start from an empty buffer
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        Debug.Console = false;
        Debug.Level = 0;
    }
    // Reading the output also ends the capture, so a test may call this once and must keep the
    // result if it needs it twice.
    static std::string Output() { return testing::internal::GetCapturedStdout(); }
};

std::string Entries(const char* entry, int count) {
    std::string line;
    for (int i = 0; i < count; ++i) line += entry;
    return line;
}

} // namespace

// 34 bytes are two lines of 17. No flush is sent, so each line must print by itself when its 17th
// byte arrives.
TEST_F(CommTraceTest, SeventeenBytesMakeALine) {
    for (int i = 0; i < 34; ++i) TraceByte(0xA5, TRACE_RECEIVED);
    std::string line = Entries("<-A5", 17) + "\n\r";
    EXPECT_EQ(Output(), line + line);
}

TEST_F(CommTraceTest, SentAndReceivedBytesShareTheLine) {
    TraceByte(0x0A, TRACE_SENT);
    TraceByte(0xFF, TRACE_RECEIVED);
    TraceByte(0x00, TRACE_FLUSH);
    EXPECT_EQ(Output(), "->0A<-FF\n\r");
}

// A plain flush with nothing pending still ends a line, and TRACE_FLUSH_MORE prints its dots even
// then.
TEST_F(CommTraceTest, FlushesPrintWhatIsPendingOrAnEmptyLine) {
    TraceByte(0, TRACE_FLUSH);
    TraceByte(0x01, TRACE_SENT);
    TraceByte(0, TRACE_FLUSH_MORE);
    TraceByte(0, TRACE_FLUSH_MORE);
    EXPECT_EQ(Output(), "\n\r->01 ...\n\r ...\n\r");
}

// If the bytes sent at level 2 stayed in the buffer, "->11" entries would appear before "->22"
// once the level is back at 3.
TEST_F(CommTraceTest, BelowLevelThreeNothingPrintsButTheBufferEmpties) {
    Debug.Level = 2;
    for (int i = 0; i < 20; ++i) TraceByte(0x11, TRACE_SENT);
    TraceByte(0, TRACE_FLUSH);
    Debug.Level = 3;
    TraceByte(0x22, TRACE_SENT);
    TraceByte(0, TRACE_FLUSH);
    EXPECT_EQ(Output(), "->22\n\r");
}

TEST_F(CommTraceTest, CommTraceFlushesThenStampsTheText) {
    TraceByte(0x30, TRACE_RECEIVED);
    CommTrace("Answer");
    // The stamp is two digits, a backslash, two digits and the time. The pending byte must come
    // out on its own line before it.
    std::regex expected(R"(<-30\n\r \d\d\\\d\d \d\d:\d\d:\d\d  Answer  \n)");
    std::string output = Output();
    EXPECT_TRUE(std::regex_match(output, expected)) << output;
}

// Level 1 prints the text and level 0 prints nothing. The pattern must match the whole output, so
// an empty line from the flush at level 1 would also fail.
TEST_F(CommTraceTest, CommTraceByLevel) {
    Debug.Level = 1;
    CommTrace("x");
    Debug.Level = 0;
    CommTrace("y");
    std::string output = Output();
    EXPECT_TRUE(std::regex_match(output, std::regex(R"( \d\d\\\d\d \d\d:\d\d:\d\d  x  \n)")))
        << output;
}
