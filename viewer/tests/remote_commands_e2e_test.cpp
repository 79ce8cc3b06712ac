// Commands for a device that another agent serves: agent A polls its UPS on one simulated line
// and serves it on loopback; agent B, the viewer's local agent, has its own UPS on a second
// line and A's as device 2 (Connection 5). The viewer in this process slides and confirms on
// B's block, and A's frames.log shows what reached A's line.
#include "line_rig.h"
#include "viewer_rig.h"

#include "common/protocol/password_checksum.h"
#include "gui/gui_texts.h"
#include "gui/window_grab.h"
#include "viewer/network/udp_client.h"

#include <QComboBox>
#include <QSpinBox>
#include <algorithm>
#include <fstream>

namespace viewer_test {
namespace {

using namespace std::chrono_literals;
using agent_test::Hex;

constexpr int WAIT_MS = 60000;
constexpr int REMOTE_ITEM = 1; // combo item and device index of A's UPS in B's configuration

// A's server port P, with B's configured Port P + 4 (Connection 5 asks at Port - 4), B's
// client socket at P + 6 and the viewer's at P + 7 free too; 0 when none was found.
WORD FreePortRange() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int first = UDP_OpenSocket(0);
        WORD port = UDP_SocketPort(first);
        UDP_CloseSocket(first);
        if (port == 0 || port > 65520) continue;
        bool free = true;
        for (int offset : {6, 7}) {
            int s = UDP_OpenSocket(WORD(port + offset));
            free = free && s;
            if (s) UDP_CloseSocket(s);
        }
        if (free) return port;
    }
    return 0;
}

bool InARow(const std::vector<std::string>& sent, const std::vector<std::string>& frames) {
    return std::search(sent.begin(), sent.end(), frames.begin(), frames.end()) != sent.end();
}

std::vector<std::string> FramesFrom(const agent_test::LineRig& line, std::size_t from) {
    std::vector<std::string> sent = line.sim.Frames();
    sent.erase(sent.begin(), sent.begin() + std::min(from, sent.size()));
    return sent;
}

// The local agent's two request slots, as bytes.
std::string Slots(const SM_HEADER& header) {
    return std::string(reinterpret_cast<const char*>(&header.RQ), sizeof header.RQ) +
           std::string(reinterpret_cast<const char*>(&header.RemoteRQ), sizeof header.RemoteRQ);
}

class RemoteCommands : public ::testing::Test {
  protected:
    // Starts A (with its password protection) and B (holding the password checksum for A),
    // then the viewer on B's block and configuration.
    void StartAll(WORD protection, WORD password) {
        port = FreePortRange();
        ASSERT_NE(port, 0);
        ::setenv("KESTREL_INSTANCE", far.box.instance.c_str(), 1);
        ASSERT_EQ(far.Start({{"14:0", "Rack UPS", "MORVA1000000", 0}},
                            {{"Network/Server", "1"},
                             {"Network/Port", std::to_string(port)},
                             {"Network/CheckRate", "1"},
                             {"System/PasswordProtection", std::to_string(protection)}}),
                  "");
        ::setenv("KESTREL_INSTANCE", near.box.instance.c_str(), 1);
        ASSERT_EQ(near.StartSimulator({{"14:0", "Local UPS", "MORVA1000000", 0}}), "");
        fs::path ini = near.box.DataFolder() / "kestrel.ini";
        std::string text = agent_test::ReadFile(ini);
        text += "\n[UPS_01]\nName=\"UPS of A\"\nType=\"MORVA1000000\"\nConnection=5\n"
                "IPAddress=\"127.0.0.1\"\nDevice=1\nPassword=" +
                std::to_string(password) + "\n";
        std::ofstream(ini, std::ios::binary) << text;
        ASSERT_EQ(near.StartAgent(
                      {{"Network/Port", std::to_string(port + 4)}, {"Network/CheckRate", "1"}}),
                  "");
        ::setenv("KESTREL_INSTANCE", near.box.instance.c_str(), 1);
        rig.ini = agent_test::ReadFile(ini);
        rig.Set("System/OEMMode", "1");
        // A loaded machine may keep an answer that does come.
        UdpClientTiming.CommandAnswerLimit = 30s;
        window = &rig.Open();
    }
    void TearDown() override { UdpClientTiming = UDP_CLIENT_TIMING{}; }

    bool RemoteRecordValid() {
        return QTest::qWaitFor([&] { return near.Dev(REMOTE_ITEM).DataValid == 1; }, WAIT_MS);
    }
    // Opens the page on A's UPS, slides the button, confirms and waits for the command's end.
    void Command(const char* button, int reboot = 1) {
        rig.Click("ImageCommand");
        window->Control<QComboBox>("ComboBoxCommandToDevice")->setCurrentIndex(REMOTE_ITEM);
        window->Control<QSpinBox>("SpinBoxReboot")->setValue(reboot);
        rig.Click(button);
        ASSERT_TRUE(window->Control("ImageConfirmMain")->isVisible());
        rig.Click("ImageConfirmMain");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !window->Control("PanelCommandToDevice")->isHidden() ||
                       !window->Control("PanelError")->isHidden();
            },
            WAIT_MS));
    }
    void ExpectMessage(const QString& text) {
        EXPECT_FALSE(window->Control("PanelError")->isHidden());
        EXPECT_EQ(Text(*window, "LabelErrorMain"), text);
        EXPECT_TRUE(window->Control("ImageCloseMain")->isVisible());
    }
    // The window as the user sees it, for a look.
    void Grab(const std::string& name) {
        fs::path shots = fs::path(KESTREL_BINARY_DIR) / "viewer/tests/shots";
        fs::create_directories(shots);
        EXPECT_TRUE(SaveGrab(window, QString::fromStdString((shots / (name + ".png")).string())));
    }
    std::string Output() { return far.AgentOutput() + "\n----\n" + near.AgentOutput(); }

    agent_test::LineRig far, near;
    ViewerRig rig;
    TMainVantor* window = nullptr;
    WORD port = 0;
};

TEST_F(RemoteCommands, ReachTheServingAgentsLineAndLeaveTheLocalAgentAlone) {
    StartAll(0, 0);
    ASSERT_TRUE(RemoteRecordValid()) << Output();
    const struct {
        const char* Name;
        const char* Button;
        int Reboot;
        std::vector<std::string> Frames;
    } cases[] = {
        {"off", "ImageButtonShutdownDevice", 1, {"B0 06 01 00 B7"}},
        {"restart after 5 minutes",
         "ImageButtonRebootDevice",
         5,
         {"B0 02 05 00 B7", "B0 01 01 00 B2"}},
        {"battery test", "ImageButtonTestBattery", 1, {"B0 04 00 00 B4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string before = Slots(*near.block->GetHeader());
        std::size_t farFrom = far.FrameCount(), nearFrom = near.FrameCount();
        Command(c.Button, c.Reboot);
        EXPECT_TRUE(window->Control("PanelError")->isHidden())
            << Text(*window, "LabelErrorMain").toStdString();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return InARow(FramesFrom(far, farFrom), c.Frames); }, WAIT_MS))
            << testing::PrintToString(FramesFrom(far, farFrom)) << Output();
        for (const std::string& frame : FramesFrom(near, nearFrom))
            EXPECT_EQ(std::count(c.Frames.begin(), c.Frames.end(), frame), 0) << frame;
        EXPECT_EQ(Hex(Slots(*near.block->GetHeader())), Hex(before));
        rig.Click("ImageReturnCommandToDevice");
    }
}

TEST_F(RemoteCommands, AWrongPasswordIsToldAndNothingReachesTheLine) {
    StartAll(PasswordChecksum("right"), PasswordChecksum("wrong"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return near.Dev(REMOTE_ITEM).CommStatus == COMM_BAD_PASSWORD; }, WAIT_MS))
        << Output();
    std::size_t farFrom = far.FrameCount();
    Command("ImageButtonShutdownDevice");
    ExpectMessage(UiText(764) + " Wrong password");
    Grab("remote_command_refused");
    // The polls go on; the off frame never comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return far.FrameCount() > farFrom + 6; }, WAIT_MS));
    for (const std::string& frame : FramesFrom(far, farFrom)) EXPECT_NE(frame, "B0 06 01 00 B7");
    rig.Click("ImageCloseMain");
    EXPECT_TRUE(window->Control("PanelError")->isHidden());
    EXPECT_FALSE(window->Control("PanelCommandToDevice")->isHidden());
}

TEST_F(RemoteCommands, AServingAgentThatIsGoneIsToldAsNotAnswering) {
    StartAll(0, 0);
    ASSERT_TRUE(RemoteRecordValid()) << Output();
    EXPECT_EQ(far.StopAgent(), 0);
    UdpClientTiming.CommandAnswerLimit = 2s; // nothing comes
    Command("ImageButtonShutdownDevice");
    ExpectMessage(UiText(763));
    Grab("remote_command_not_answered");
}

} // namespace
} // namespace viewer_test
