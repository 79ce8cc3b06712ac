/*
 * Feeds ParseAgentOptions a table of argument lists and compares the resulting action, switches
 * and debug state with the expected row. The parser returns its options and writes the debug
 * settings into a second object handed to it, so both are checked after each call. The rows pin
 * down that switches before an action still count, and that arguments after it are not read.
 */
#include "agent/command_line.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::vector<std::string> args;
    AGENT_ACTION action;
    bool console, log, consoleRun;
    // One number serves two fields: both Level and NetLevel must equal it, 10 for the "max"
    // switches and 0 otherwise.
    int level;
    bool noComm, noThreadTest;
    unsigned minutes;
};

} // namespace

TEST(AgentOptionsTest, WalksArgumentsInOrder) {
    using A = AGENT_ACTION;
    // In the row with -remove between two switches, -debug has taken effect but NoComm stays
    // false. A bad or zero -shutdown value leaves ConsoleRun false, while a good one sets it
    // without opening a console.
    const Case cases[] = {
        {{}, A::Run, false, false, false, 0, false, false, 0},
        {{"-debug"}, A::Run, true, false, true, 0, false, false, 0},
        {{"-debugmax"}, A::Run, true, false, true, 10, false, false, 0},
        {{"-log"}, A::Run, true, true, true, 0, false, false, 0},
        {{"-logmax"}, A::Run, true, true, true, 10, false, false, 0},
        {{"-debug", "-nocomm"}, A::Run, true, false, true, 0, true, false, 0},
        {{"-nothreadtest", "-DEBUG", "unknown"}, A::Run, false, false, false, 0, false, true, 0},
        {{"-shutdown", "5"}, A::Run, false, false, true, 0, false, false, 5},
        {{"-shutdown", "9999", "-debug"}, A::Run, true, false, true, 0, false, false, 9999},
        {{"-shutdown"}, A::ShutdownBadFormat, false, false, false, 0, false, false, 0},
        {{"-shutdown", "-debug"}, A::ShutdownBadFormat, false, false, false, 0, false, false, 0},
        {{"-shutdown", "0"}, A::ShutdownZero, false, false, false, 0, false, false, 0},
        {{"-install"}, A::Install, false, false, false, 0, false, false, 0},
        {{"-install", "MyGroup"}, A::Install, false, false, false, 0, false, false, 0},
        {{"-install1"}, A::Install1, false, false, false, 0, false, false, 0},
        {{"-debug", "-remove", "-nocomm"}, A::Remove, true, false, true, 0, false, false, 0},
        {{"-quit"}, A::Quit, false, false, false, 0, false, false, 0},
        {{"-stop"}, A::Stop, false, false, false, 0, false, false, 0},
        {{"-start"}, A::Start, false, false, false, 0, false, false, 0},
        {{"-restart"}, A::Restart, false, false, false, 0, false, false, 0},
        {{"-help", "-install"}, A::Help, false, false, false, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        // The printed arguments identify the failing row, since the assertions share the same
        // lines.
        std::string label = ::testing::PrintToString(c.args);
        // A fresh state for each row keeps switches set by an earlier row from leaking into this
        // one.
        DEBUG_STATE debug;
        AGENT_OPTIONS options = ParseAgentOptions(c.args, debug);
        EXPECT_EQ(options.Action, c.action) << label;
        EXPECT_EQ(debug.Console, c.console) << label;
        EXPECT_EQ(debug.Log, c.log) << label;
        EXPECT_EQ(debug.ConsoleRun, c.consoleRun) << label;
        EXPECT_EQ(debug.Level, c.level) << label;
        EXPECT_EQ(debug.NetLevel, c.level) << label;
        EXPECT_EQ(options.NoComm, c.noComm) << label;
        EXPECT_EQ(options.NoThreadTest, c.noThreadTest) << label;
        EXPECT_EQ(options.ShutdownMinutes, c.minutes) << label;
    }
}
