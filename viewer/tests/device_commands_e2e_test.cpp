// Commands from the command page on a live agent: wardsvc polls the simulated line, the
// viewer in this process slides and confirms, and upssim's frames.log shows what reached the
// line.
#include "line_rig.h"
#include "viewer_rig.h"

#include "common/block/request_slot_client.h"

#include <QComboBox>
#include <QSpinBox>
#include <algorithm>
#include <cstdio>
#include <string_view>

namespace viewer_test {
namespace {

// As frames.log writes a frame: its bytes in hexadecimal.
std::string Hex(std::string_view bytes) {
    // The first byte gets no leading space, so "T\r" becomes "54 0D". The buffer holds a space,
    // two digits and the terminator; going through unsigned char keeps bytes from 80h up at two
    // digits.
    std::string text;
    for (unsigned char byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, text.empty() ? "%02X" : " %02X", byte);
        text += hex;
    }
    return text;
}

// The order is that of the list given to line.Start, since the values serve as index in the
// agent's block and as item in the combo box.
enum : int { MORVA, KELTA, KAVOR_QFW008 };

// One slide and the frames it must cause. In the binary frames the last byte is the sum of those
// before it: B0 + 06 + 01 + 00 = B7. For the QFW008 frame the bytes after STX add up to 02C6h,
// whose groups 0, 2, C and 6 plus 30h give the characters "02<6".
struct SLIDE_CASE {
    const char* Name;
    int Item; // combo item = device index here
    const char* Button;
    int Reboot; // SpinBoxReboot
    bool OnBattery;
    // Expected in this order with nothing between them, as text in the form of frames.log.
    std::vector<std::string> Frames;
};

// Every off waits 1 s. KAVOR check characters: the byte sum after STX, one character per
// 4-bit group plus 30h.
const SLIDE_CASE CASES[] = {
    {"binary off", MORVA, "ImageButtonShutdownDevice", 1, false, {"B0 06 01 00 B7"}},
    {"binary restart",
     MORVA,
     "ImageButtonRebootDevice",
     5,
     false,
     {"B0 02 05 00 B7", "B0 01 01 00 B2"}},
    {"KELTA restart after a minute",
     KELTA,
     "ImageButtonRebootDevice",
     1,
     false,
     {Hex("S.2R0001\r")}},
    {"KELTA off", KELTA, "ImageButtonShutdownDevice", 1, false, {Hex("S.2\r")}},
    {"KELTA battery test", KELTA, "ImageButtonTestBattery", 1, false, {Hex("T\r")}},
    {"QFW008 on battery keeps the restart",
     KAVOR_QFW008,
     "ImageButtonRebootDevice",
     5,
     true,
     {Hex("\x02\x20\x23"
          "CR0800010005"
          "02<6\x03")}},
};

// Polls may stand before or after the wanted frames, but one between them makes the search fail.
bool InARow(const std::vector<std::string>& sent, const std::vector<std::string>& frames) {
    return std::search(sent.begin(), sent.end(), frames.begin(), frames.end()) != sent.end();
}

// Brings up simulated line, agent and viewer for each test and holds the steps for working the
// command page.
class CommandPageEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // The rig's block is the agent's, under the agent's instance.
        ::setenv("KESTREL_INSTANCE", line.box.instance.c_str(), 1);
        ASSERT_EQ(line.Start({{"14:0", "Morva", "MORVA1000000", 0},
                              {"17:1", "Kelta", "KELTA1000000", 1},
                              {"21:2:firmware=QFW008", "Kavor", "KAVOR1000000", 2}}),
                  "");
        ::setenv("KESTREL_INSTANCE", line.box.instance.c_str(), 1);
        // The viewer gets the agent's own ini, read after the start, so both know the same three
        // devices. OEMMode is added before the window opens.
        rig.ini = agent_test::ReadFile(line.box.DataFolder() / "kestrel.ini");
        rig.Set("System/OEMMode", "1");
        window = &rig.Open();
        // Commands wait until the three devices have valid data. If that takes over a minute, the
        // agent's output is printed with the failure.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return line.Dev(MORVA).DataValid && line.Dev(KELTA).DataValid &&
                       line.Dev(KAVOR_QFW008).DataValid;
            },
            60000))
            << line.AgentOutput();
    }

    // The simulator counts devices from 1, so index 2 becomes "set 3 battery on". Its "ok" only
    // means that the line has changed; the wait lasts until a poll has brought the new state into
    // StatusBits.
    void SetBattery(int device, bool on) {
        ASSERT_EQ(
            line.Control("set " + std::to_string(device + 1) + " battery " + (on ? "on" : "off")),
            "ok");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return bool(line.Dev(device).StatusBits & SB_ON_BATTERY) == on; }, 60000));
    }

    // Opens the page on the item and slides the button to its question.
    void Slide(int item, const char* button, int reboot) {
        rig.Click("ImageCommand");
        window->Control<QComboBox>("ComboBoxCommandToDevice")->setCurrentIndex(item);
        window->Control<QSpinBox>("SpinBoxReboot")->setValue(reboot);
        rig.Click(button);
        ASSERT_TRUE(window->Control("ImageConfirmMain")->isVisible());
    }
    // True after success and after failure alike: either the command page is back or the error
    // panel is up. The caller must check which.
    bool CommandDone() {
        return !window->Control("PanelCommandToDevice")->isHidden() ||
               !window->Control("PanelError")->isHidden();
    }

    // Declared before the rig and so destroyed after it: the viewer goes first, then the agent's
    // side.
    agent_test::LineRig line;
    ViewerRig rig;
    // Points to the window that the rig owns.
    TMainVantor* window = nullptr;
};

TEST_F(CommandPageEndToEnd, ConfirmedSlidesPutTheFramesOnTheLine) {
    for (const SLIDE_CASE& c : CASES) {
        SCOPED_TRACE(c.Name);
        if (c.OnBattery) SetBattery(c.Item, true);
        Slide(c.Item, c.Button, c.Reboot);
        // Counted before the confirmation, so the command's frames cannot slip in below the mark
        // and be cut off with the earlier ones.
        std::size_t from = line.FrameCount();
        rig.Click("ImageConfirmMain");
        ASSERT_TRUE(QTest::qWaitFor([&] { return CommandDone(); }, 60000));
        EXPECT_TRUE(window->Control("PanelError")->isHidden())
            << Text(*window, "LabelErrorMain").toStdString();
        std::vector<std::string> sent = line.sim.Frames();
        sent.erase(sent.begin(), sent.begin() + std::min(from, sent.size()));
        EXPECT_TRUE(InARow(sent, c.Frames)) << testing::PrintToString(sent);
        // A finished command must have given the port back, or the lock would still be held at the
        // next case.
        EXPECT_EQ(ReadFlag(line.block->GetHeader()->RQ.PortLock), PORTLOCK_FREE);
        QWidget* button = window->Control(c.Button);
        // The slide moved and disabled the button; it must be back at its resting place and usable
        // again.
        EXPECT_EQ(button->x(), 27);
        EXPECT_TRUE(button->isEnabled());
        // The cases share one line and one window, so the battery state and the page are put back
        // for the next case.
        if (c.OnBattery) SetBattery(c.Item, false);
        rig.Click("ImageReturnCommandToDevice");
    }
}

TEST_F(CommandPageEndToEnd, AbortSendsNothingAndPutsTheButtonBack) {
    Slide(MORVA, "ImageButtonShutdownDevice", 1);
    // While the question is open the button cannot be slid a second time.
    EXPECT_FALSE(window->Control("ImageButtonShutdownDevice")->isEnabled());
    rig.Click("ImageAbortMain");
    EXPECT_TRUE(window->Control("PanelError")->isHidden());
    EXPECT_FALSE(window->Control("PanelCommandToDevice")->isHidden());
    QWidget* button = window->Control("ImageButtonShutdownDevice");
    EXPECT_EQ(button->x(), 27);
    EXPECT_TRUE(button->isEnabled());
    // Polls go on; nothing but polls reaches the line.
    std::size_t from = line.FrameCount();
    // Seven more frames give a wrongly queued command time to show up; a look right after the
    // abort could miss it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return line.FrameCount() > from + 6; }, 60000));
    std::vector<std::string> sent = line.sim.Frames();
    for (std::size_t i = from; i < sent.size(); ++i) EXPECT_NE(sent[i], "B0 06 01 00 B7");
}

} // namespace
} // namespace viewer_test
