/*
 * Checks the viewer's start: its options, the configured remote host, failed steps and the choice
 * of shared-memory block. Apart from the options test, the tests go through ViewerRig::Open, which
 * writes the configuration, resets the viewer's state, runs StartViewer and builds the window, so
 * settings have to be made before it. Whether a named block exists and whether creating one is
 * allowed decides between Created, Opened and Private. A later click or list tick can still move a
 * private viewer to the agent's block.
 */
#include "viewer_rig.h"

#include "gui/gui_texts.h"

#include <QLabel>

namespace viewer_test {
namespace {

TEST(ViewerOptions, SwitchesHostAndDeviceNumber) {
    // The last level switch wins, so "-debugmax -debug" gives 2, but a file asked for by "-log"
    // stays on. Switches are case-sensitive, and an unknown one is not taken for a host. A host is
    // cut to 19 characters. The last device number counts, read up to its first non-digit: "12abc"
    // gives 12 and "x3" gives 0.
    struct CASE {
        std::vector<std::string> args;
        int level;
        bool console, file, direct;
        std::string host;
        int device;
    } cases[] = {
        {{"-log"}, 2, true, true, false, "", 1},
        {{"-logmax"}, 10, true, true, false, "", 1},
        {{"-debug"}, 2, true, false, false, "", 1},
        {{"-debugmax", "-debug"}, 2, true, false, false, "", 1},
        {{"-log", "-debugmax"}, 10, true, true, false, "", 1},
        {{"-Debug", "-x"}, 0, false, false, false, "", 1},
        {{"ups.example.org"}, 0, false, false, true, "ups.example.org", 1},
        {{"0123456789012345678901234"}, 0, false, false, true, "0123456789012345678", 1},
        {{"host", "7", "9"}, 0, false, false, true, "host", 9},
        {{"host", "12abc"}, 0, false, false, true, "host", 12},
        {{"host", "x3"}, 0, false, false, true, "host", 0},
    };
    for (const CASE& c : cases) {
        // Fresh options for each case, since level 0 and device 1 are expected where the arguments
        // do not set them.
        VIEWER_OPTIONS o;
        ReadViewerOptions(c.args, o);
        std::string what = c.args.front();
        EXPECT_EQ(o.TraceLevel, c.level) << what;
        EXPECT_EQ(o.DebugConsole, c.console) << what;
        EXPECT_EQ(o.DebugFile, c.file) << what;
        EXPECT_EQ(o.DirectAddress, c.direct) << what;
        EXPECT_EQ(o.RemoteHost, c.host) << what;
        EXPECT_EQ(o.RemoteDeviceNumber, c.device) << what;
    }
}

TEST(ViewerStart, ConfiguredRemoteIsOfferedAndOpenedOnlyWithAutoStart) {
    for (const char* autoStart : {"0", "1"}) {
        ViewerRig rig;
        rig.Set("Network/RemoteIPAddress", "\"192.0.2.7\"");
        rig.Set("Network/RemoteDevice", "3");
        rig.Set("Network/RemoteAutoStart", autoStart);
        rig.Open();
        // The host loses the quotes it has in the ini file, and it is filled in with either
        // setting; auto start only decides whether it is selected.
        EXPECT_STREQ(RemoteHost, "192.0.2.7");
        EXPECT_EQ(RemoteDeviceNumber, 3);
        EXPECT_EQ(SelectedDevice, *autoStart == '1' ? SELECT_DIRECT : SELECT_NONE);
    }
}

TEST(ViewerStart, FailedStepShowsOnlyTheMessageAndItsCloseButton) {
    struct CASE {
        const char* what;
        BYTE state;
        const char* message;
    } cases[] = {
        {"no kestrel.ini", START_NO_INI, "Cannot load initialization file !"},
        {"no language file", START_NO_TEXTS, "Cannot load language strings file !"},
    };
    for (const CASE& c : cases) {
        ViewerRig rig;
        TMainVantor* w = nullptr;
        if (c.state == START_NO_INI) {
            // Open always writes kestrel.ini, so the missing file needs a second start by hand.
            // The first run is taken down in the destructor's order, window before FinishViewer,
            // and only then is the file removed.
            rig.Open();
            rig.window.reset();
            FinishViewer();
            fs::remove(TestRoot() / "Kestrel" / "kestrel.ini");
            ResetViewerState();
            StartViewer({}, false);
            rig.window = std::make_unique<TMainVantor>();
            rig.window->show();
        } else {
            rig.Set("System/Language", "7"); // there is no langnew_07.ini
            rig.Open();
        }
        w = rig.window.get();
        EXPECT_EQ(StartState, c.state) << c.what;
        EXPECT_EQ(ViewerHeader(), nullptr) << c.what << ": the block stays unattached";
        // These messages are fixed English texts, as no language file has been loaded to take them
        // from.
        EXPECT_EQ(Text(*w, "LabelErrorMain"), c.message) << c.what;
        EXPECT_TRUE(w->Control("PanelError")->isVisible()) << c.what;
        EXPECT_TRUE(w->Control("ImageCloseMain")->isVisible()) << c.what;
        EXPECT_FALSE(w->Control("ImageConfirmMain")->isVisible()) << c.what;
        EXPECT_FALSE(w->Control("PanelMainListView")->isVisible()) << c.what;
        EXPECT_FALSE(w->Control("PanelNoSelect")->isVisible()) << c.what;
        if (c.state == START_NO_TEXTS) {
            // Without loaded texts, UiText falls back to the number it was asked for.
            EXPECT_EQ(UiText(130), "Text 130");
        }
        rig.Click("ImageCloseMain");
        EXPECT_FALSE(w->isVisible()) << c.what << ": closing the message closes the window";
    }
}

TEST(ViewerStart, RootMakesTheBlockOthersTakeThePrivateOneWhenThereIsNone) {
    {
        ViewerRig rig;
        // The second argument stands for running as root. Each rig has its own scope, so its block
        // is gone before the next one starts.
        rig.Open({}, true);
        EXPECT_EQ(ViewerBlockKind(), BLOCK_KIND::Created);
    }
    {
        ViewerRig rig;
        rig.MakeAgentBlock();
        // Creating fails because the agent's block exists, and AttachViewerBlock falls back to
        // opening it. The equal heartbeat below shows that both sides see the same record.
        rig.Open({}, true);
        EXPECT_EQ(ViewerBlockKind(), BLOCK_KIND::Opened);
        EXPECT_EQ(ViewerHeader()->Heartbeat, rig.Header().Heartbeat);
    }
    ViewerRig rig;
    rig.Open({}, false);
    EXPECT_EQ(ViewerBlockKind(), BLOCK_KIND::Private);
    EXPECT_NE(ViewerHeader(), nullptr);
    EXPECT_FALSE(fs::exists(fs::path("/dev/shm") / ("Warden - UPS Monitor-" + rig.instance)))
        << "a viewer that may not create the block leaves the name to the agent";
}

TEST(ViewerStart, OnThePrivateBlockALocalClickReportsTheAgentAndLaterFindsIt) {
    ViewerRig rig;
    TMainVantor& w = rig.Open();
    ASSERT_EQ(ViewerBlockKind(), BLOCK_KIND::Private);
    rig.ClickLocal(0);
    EXPECT_EQ(Text(w, "LabelErrorMain"), UiText(119));
    EXPECT_TRUE(w.Control("PanelError")->isVisible());
    EXPECT_EQ(SelectedDevice, SELECT_NONE);
    // After a good start this button closes only the message; after a failed one it closes the
    // window.
    rig.Click("ImageCloseMain");
    EXPECT_FALSE(w.Control("PanelError")->isVisible());
    EXPECT_TRUE(w.isVisible());

    // The agent comes up: the next click opens its block and selects the device.
    rig.MakeAgentBlock();
    rig.Answering(0, 14);
    rig.ClickLocal(0);
    EXPECT_EQ(ViewerBlockKind(), BLOCK_KIND::Opened);
    EXPECT_FALSE(w.Control("PanelError")->isVisible());
    EXPECT_EQ(SelectedDevice, 0);
    rig.Tick();
    EXPECT_EQ(w.Page(), PAGE_STANDARD);
}

TEST(ViewerStart, OnThePrivateBlockTheListTickLooksForTheAgentToo) {
    ViewerRig rig;
    TMainVantor& w = rig.Open();
    ASSERT_EQ(ViewerBlockKind(), BLOCK_KIND::Private);
    // Switching blocks keeps the private one alive, so the agent's header cannot end up at this
    // address and comparing the pointers is reliable.
    SM_HEADER* privateHeader = ViewerHeader();
    w.TimerUpdateListTick();
    EXPECT_EQ(ViewerBlockKind(), BLOCK_KIND::Private);
    rig.MakeAgentBlock();
    rig.Answering(0, 14, ST_ON_BATTERY);
    // No Tick follows: the list tick alone has to open the block and refresh the icons.
    w.TimerUpdateListTick();
    EXPECT_EQ(ViewerBlockKind(), BLOCK_KIND::Opened);
    EXPECT_NE(ViewerHeader(), privateHeader);
    EXPECT_EQ(w.Items().at(0).UPSImage, 17) << "the icons come from the agent's block at once";
}

TEST(ViewerStart, DebugWithTheConfiguredLogWritesTheViewerLog) {
    ViewerRig rig;
    // "-debug" by itself turns on only the console; this key adds the file.
    rig.Set("System/DebugLog", "1");
    fs::path log = TestRoot() / "Kestrel" / "debugv.log";
    fs::remove(log);
    rig.Open({"-debug"});
    EXPECT_NE(ReadText(log).find("Modem support: Yes"), std::string::npos);
}

} // namespace
} // namespace viewer_test
