// The pipe thread against a connection of the test's own: each request written once and
// followed by the agent's two events, the agent's end leaving the last state, and the
// command line's positional words.
#include "companion/companion_options.h"
#include "companion_rig.h"

#include <QSystemTrayIcon>

namespace {

using namespace companion_test;
using namespace std::chrono_literals;

TEST(PipeClient, EachRequestOnceThenWritepipeServerAndWaitReadingState) {
    LoadCompanionSettings();
    FrameRig rig;
    // The first read waiting tells the agent so at once.
    EXPECT_TRUE(rig.waitReadingState->Wait(10000));
    rig.form->RequestSend(MEX_CANCELCOUNTDOWN);
    rig.form->RequestSend(MEX_MESSAGEREAD);
    EXPECT_EQ(rig.Request(), (Bytes{2, MEX_CANCELCOUNTDOWN}));
    EXPECT_EQ(rig.Request(), (Bytes{3, MEX_MESSAGEREAD, TRAY_NORMAL}));
    EXPECT_TRUE(rig.writepipeServer->Wait(10000));
    EXPECT_TRUE(rig.waitReadingState->Wait(10000));
    EXPECT_TRUE(rig.Request(300ms).empty());
}

// The agent's end gone: the companion goes on with its last state; a request is dropped.
TEST(PipeClient, AgentGoneLeavesTheLastState) {
    LoadCompanionSettings();
    FrameRig rig;
    rig.Send({5, CHANGEICON, TRAY_ALARM, 0, 0});
    ASSERT_TRUE(rig.WaitDispatched(1));
    SeqpacketClose(rig.agent);
    rig.agent = -1;
    rig.form->RequestSend(MEX_CANCELCOUNTDOWN);
    PumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(rig.pipe->Running());
    EXPECT_EQ(rig.form->ShownTrayState(), TRAY_ALARM);
    EXPECT_EQ(rig.form->TrayIcon()->toolTip(), Txt(32));
}

TEST(CompanionOptions, PositionalWords) {
    struct Case {
        std::vector<std::string> Args;
        bool ShellUser, Debug;
    };
    const Case cases[] = {
        {{}, false, false},
        {{"-nt"}, false, false},
        {{"-nt", "-s"}, true, false},
        {{"-nt", "-s", "-debug"}, true, true},
        {{"-nt", "-m", "-debug"}, false, true},
        {{"-nt", "-debug"}, false, false}, // -debug in the second place counts for nothing
        {{"-s", "-s", "-debug"}, false, false},
        {{"-NT", "-s", "-debug"}, false, false},
        {{"-nt", "-s ", "-debug "}, false, false},
    };
    for (const Case& c : cases) {
        COMPANION_OPTIONS options = CompanionOptions(c.Args);
        EXPECT_EQ(options.LaunchAsShellUser, c.ShellUser) << ::testing::PrintToString(c.Args);
        EXPECT_EQ(options.DebugConsole && options.DebugToFile, c.Debug)
            << ::testing::PrintToString(c.Args);
    }
}

} // namespace
