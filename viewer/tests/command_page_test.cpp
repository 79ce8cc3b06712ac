// The command page on a crafted block: which commands it offers for a device, and the message
// that every command result other than success gives.
#include "viewer_rig.h"

#include "common/block/request_slot_client.h"
#include "common/config/connection_kinds.h"
#include "gui/gui_texts.h"

#include <QComboBox>
#include <cstring>

namespace viewer_test {
namespace {

constexpr std::size_t FIRMWARE_TEXT = 524;

// Copies the characters without a terminator, so a shorter code would leave the end of an earlier
// one in place and an empty one would change nothing.
void SetFirmware(SM_DEV& dev, const char* code) {
    std::memcpy(reinterpret_cast<char*>(&dev) + FIRMWARE_TEXT, code, std::strlen(code));
}

// Sets up two devices, at indexes 0 and 2, on a block where nobody serves requests. RequestWait is
// shared beyond the fixture, so SetUp shortens it to keep unanswered commands quick and TearDown
// puts the defaults back for later tests.
class CommandPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RequestWait = {std::chrono::milliseconds(10), std::chrono::milliseconds(300)};
        // No [UPS_01]: the items are numbered by their entries.
        rig.Set("System/OEMMode", "1");
        rig.Append("[UPS_02]\nName=\"Third\"\nType=\"KELTA1000000\"\nConnection=0\n");
        rig.MakeAgentBlock();
        rig.Answering(0, 14);
        rig.Answering(2, 17);
    }
    void TearDown() override { RequestWait = REQUEST_WAIT{}; }

    // The item is the position in the combo box, not the device index: item 1 is device index 2
    // here. An open window is used again, so a test can call this once per case.
    TMainVantor& OpenPage(int item) {
        TMainVantor& w = rig.window ? *rig.window : rig.Open();
        rig.Click("ImageCommand");
        w.Control<QComboBox>("ComboBoxCommandToDevice")->setCurrentIndex(item);
        return w;
    }
    // Slides, confirms and waits for the command's end.
    void Command(TMainVantor& w, const char* button) {
        rig.Click(button);
        rig.Click("ImageConfirmMain");
        // Either panel coming back marks the end: the command page after success or the error
        // panel after a failure. The ASSERT leaves only this helper, so a timeout is recorded but
        // the calling test runs on.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !w.Control("PanelCommandToDevice")->isHidden() ||
                       !w.Control("PanelError")->isHidden();
            },
            30000));
    }

    // Each test gets a fresh rig, but the cases looped inside one test share its window and block
    // and have to clean up after themselves.
    ViewerRig rig;
};

TEST_F(CommandPageTest, ItemsAreNumberedByTheirEntries) {
    TMainVantor& w = OpenPage(1);
    auto* combo = w.Control<QComboBox>("ComboBoxCommandToDevice");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "01 - UPS 1");
    EXPECT_EQ(combo->itemText(1), "03 - Third");
    EXPECT_EQ(w.Page(), PAGE_COMMAND);
    // Nobody answers on this block: the frame stays in the slot, for device index 2.
    Command(w, "ImageButtonShutdownDevice");
    // The request must carry the device index, not the number shown in the list: "03 - Third" goes
    // out as device 2. The lock must be free again although no answer came.
    const SM_RQ& rq = rig.Header().RQ;
    EXPECT_EQ(rq.RQDevice, 2);
    EXPECT_EQ(rq.RQType, 17);
    EXPECT_EQ(rq.RQCode, RQCODE_RAW_FRAME);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rq.RQData), rq.RQLength), "S.2\r");
    EXPECT_EQ(rq.PortLock, PORTLOCK_FREE);
    rig.Click("ImageReturnCommandToDevice");
    EXPECT_EQ(w.Page(), PAGE_NONE);
}

// The simulator cannot put a binary unit's record on battery (the agent keeps its raw status
// byte there), so the record is crafted.
TEST_F(CommandPageTest, ABinaryUnitOnBatteryIsSwitchedOffWithoutRestart) {
    const std::vector<BYTE> offOnly{0xB0, 0x06, 0x01, 0x00, 0xB7};
    // A binary unit's raw status byte: 0x08 is on battery, 0x04 a bad bypass while on line.
    for (BYTE bits : {SB_BINARY_ON_BATTERY, SB_ON_BATTERY}) {
        SCOPED_TRACE(int(bits));
        rig.Answering(0, 14).StatusBits = bits;
        TMainVantor& w = OpenPage(0);
        Command(w, "ImageButtonRebootDevice");
        const SM_RQ& rq = rig.Header().RQ;
        EXPECT_EQ(rq.RQType, 14);
        std::vector<BYTE> sent(rq.RQData, rq.RQData + rq.RQLength);
        // Compares both ways: the frame without restart must be sent for 0x08 and must not be sent
        // for 0x04, which does not mean on battery for this unit.
        EXPECT_EQ(sent == offOnly, bits == SB_BINARY_ON_BATTERY);
    }
}

TEST_F(CommandPageTest, OffersTheCommandsOfTheFamily) {
    // Shutdown and reboot are offered for each of these types, and only the battery test varies.
    // For types 21 and 24 the firmware text decides: QFW017 removes the test, while type 24 with a
    // blank text keeps it.
    const struct {
        BYTE Type;
        const char* Firmware;
        bool Test;
    } cases[] = {
        {14, "", true},        {17, "", true}, {21, "QFW001", true}, {21, "QFW017", false},
        {24, "QFW017", false}, {24, "", true}, {30, "", false},      {31, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Type) << " " << c.Firmware);
        SM_DEV& dev = rig.Answering(0, c.Type);
        // Six spaces overwrite the code left by the previous case, which an empty string could not
        // do.
        SetFirmware(dev, c.Firmware[0] ? c.Firmware : "      ");
        TMainVantor& w = OpenPage(0);
        EXPECT_FALSE(w.Control("PanelShutdownDevice")->isHidden());
        EXPECT_FALSE(w.Control("PanelRebootDevice")->isHidden());
        EXPECT_EQ(!w.Control("PanelTestBattery")->isHidden(), c.Test);
        for (const char* name : {"PanelCancelCommand", "PanelOnBypass", "PanelOnInverter"})
            EXPECT_TRUE(w.Control(name)->isHidden()) << name;
        rig.Click("ImageReturnCommandToDevice");
    }
}

TEST_F(CommandPageTest, EveryFailedCommandIsTold) {
    enum SETUP { NO_COMMANDS, CBX, SLOT_HELD, NO_ANSWER, REMOTE };
    const struct {
        SETUP Setup;
        int Text;
    } cases[] = {{NO_COMMANDS, 756}, {CBX, 757}, {SLOT_HELD, 758}, {NO_ANSWER, 759}, {REMOTE, 760}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        SM_DEV& dev = rig.Answering(0, c.Setup == CBX ? 24 : 14);
        // Sets the connection in each pass, so a kind chosen for one case does not carry over into
        // the next.
        dev.Connection = c.Setup == NO_COMMANDS ? CONN_TCPIP2 : c.Setup == REMOTE ? CONN_TCPIP4 : 0;
        if (c.Setup == SLOT_HELD) {
            ASSERT_TRUE(ClaimPortLock(rig.Header(), PORTLOCK_CLIENT_2));
        }
        TMainVantor& w = OpenPage(0);
        Command(w, "ImageButtonShutdownDevice");
        EXPECT_FALSE(w.Control("PanelError")->isHidden());
        EXPECT_EQ(Text(w, "LabelErrorMain"), UiText(c.Text));
        // A slot held by another client stays theirs.
        EXPECT_EQ(rig.Header().RQ.PortLock,
                  c.Setup == SLOT_HELD ? PORTLOCK_CLIENT_2 : PORTLOCK_FREE);
        // Frees the slot that the SLOT_HELD case claimed, since the NO_ANSWER case after it must
        // get as far as sending.
        ReleasePortLock(rig.Header());
        rig.Click("ImageCloseMain");
        EXPECT_FALSE(w.Control("PanelCommandToDevice")->isHidden());
        rig.Click("ImageReturnCommandToDevice");
    }
}

TEST_F(CommandPageTest, AlsoTheRemoteSlotIsLeftAlone) {
    rig.Answering(0, 14).Connection = CONN_TCPIP;
    // Marks the remote slot as busy beforehand, so a command that wrote to it or cleared it would
    // show up in the status.
    rig.Header().RemoteRQ.RQStatus = RQSTATUS_SENT;
    TMainVantor& w = OpenPage(0);
    Command(w, "ImageButtonRebootDevice");
    EXPECT_EQ(rig.Header().RemoteRQ.RQStatus, RQSTATUS_SENT);
}

TEST_F(CommandPageTest, ABadPasswordKeepsThePageClosed) {
    TMainVantor& w = rig.Open();
    // The code goes into the viewer's own copy of the device, and no Tick comes before the click
    // that could refresh it from the block.
    CurrentDevice.Update([](SM_DEV& dev) { dev.CommStatus = 251; });
    rig.Click("ImageCommand");
    EXPECT_TRUE(w.Control("PanelCommandToDevice")->isHidden());
    EXPECT_FALSE(w.Control("PanelError")->isHidden());
    EXPECT_TRUE(w.Control("ImageCloseMain")->isVisible());
    // Remembers the page while the error is up, since closing the error must not change it.
    int page = w.Page();
    rig.Click("ImageCloseMain");
    EXPECT_TRUE(w.Control("PanelError")->isHidden());
    EXPECT_EQ(w.Page(), page);
}

} // namespace
} // namespace viewer_test
