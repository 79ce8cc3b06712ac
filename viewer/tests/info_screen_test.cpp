/*
 * Checks what the info screen shows for a device record: nominal power with its unit, identity,
 * connection, and the way in and out through the system screen. The tests edit a record in the
 * simulated agent's block, select the device and let the viewer tick, then compare labels with
 * numbered texts. Because the record stays shared with the viewer, a test can change it and tick
 * again to see the labels follow.
 */
#include "viewer_rig.h"

#include "gui/gui_texts.h"

#include <QLabel>

namespace viewer_test {
namespace {

class InfoScreenTest : public ::testing::Test {
  protected:
    // The block must exist before a record in it can be handed out. The reference points into the
    // block, so later changes reach the viewer at its next tick.
    SM_DEV& Device(BYTE type) {
        rig.MakeAgentBlock();
        SM_DEV& d = rig.Answering(0, type);
        d.CommStatus = COMM_OK;
        return d;
    }
    // Opens the window only the first time; a later call selects the device again in the same
    // window, with its old labels still there.
    TMainVantor& Show() {
        if (!rig.window) rig.Open();
        rig.ClickLocal(0);
        rig.Tick();
        return *rig.window;
    }
    ViewerRig rig;
};

// For type 21 with '3' the record counts in hundreds: 15 is 1500 and 100 is 10000, shown as "10"
// under the larger unit. With '1' it counts in ones, and the unit changes at 3000: 2999 stays as
// it is. The second value follows the unit of the first, so 2700 becomes "2.7" beside "3". Type 14
// takes the first value from NominalCode, since its NompowerKVA is 0 here.
TEST_F(InfoScreenTest, NominalPowerCaptionsAndValuesPerTypeAndPhases) {
    const struct {
        BYTE type;
        char ioConf;
        WORD code, va, w;
        int captionVA, captionW;
        const char *valueVA, *valueW;
    } cases[] = {
        {21, '3', 0, 15, 12, 115, 113, "1500", "1200"},
        {21, '3', 0, 100, 90, 116, 114, "10", "9"},
        {21, '1', 0, 3000, 2700, 116, 114, "3", "2.7"},
        {21, '1', 0, 2999, 2700, 115, 113, "2999", "2700"},
        {14, '4', 3100, 0, 80, 116, 114, "10", "80"},
        {14, '1', 800, 0, 60, 116, 114, "80", "60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.ioConf << " " << c.va);
        ViewerRig one;
        TMainVantor& w = one.ShowDevice(c.type, [&](SM_DEV& d) {
            d.UPSType = '3';
            d.IOConf = c.ioConf;
            d.NominalCode = c.code;
            d.NompowerKVA = c.va;
            d.NompowerKW = c.w;
        });
        EXPECT_EQ(Text(w, "LabelNomPowerKVA"), UiText(c.captionVA));
        EXPECT_EQ(Text(w, "LabelNomPowerKW"), UiText(c.captionW));
        EXPECT_EQ(Text(w, "LabelNomPowerKVAValue"), c.valueVA);
        EXPECT_EQ(Text(w, "LabelNomPowerKWValue"), c.valueW);
    }
}

TEST_F(InfoScreenTest, IdentityRowsConnectionsAndProductCode) {
    SM_DEV& d = Device(21);
    d.UPSType = '3';
    d.IOConf = '2';
    d.NomVbat = 250;
    std::memcpy(d.Name, "A name of twenty chr", 20); // fills the field: no terminator
    // Nine characters and the terminator. The label shows the '4' at index 5 as '3'.
    std::memcpy(d.PRTK, "ABCDE4FGH", 10);
    d.Connection = 4;
    TMainVantor& w = Show();
    EXPECT_EQ(Text(w, "LabelNameValue"), "A name of twenty chr");
    EXPECT_EQ(Text(w, "LabelPRTKCodeValue"), "ABCDE3FGH");
    EXPECT_EQ(rig.Dev(0).PRTK[5], '4'); // the agent's record keeps its code
    EXPECT_EQ(Text(w, "LabelIOConfValue"), UiText(195) + "//" + UiText(196));
    EXPECT_EQ(Text(w, "LabelNumBattValue"), "20");
    EXPECT_EQ(Text(w, "LabelUpsTypeValue"), UiText(305));
    EXPECT_EQ(Text(w, "LabelConnTypeValue"), UiText(201));
    EXPECT_TRUE(w.Control("LabelUpsIPAddress")->isHidden());
    // Only the record changes, with no new selection: a tick alone must switch the caption and
    // bring the address row, which shows ComIndex here.
    d.Connection = 5;
    d.ComIndex = 7;
    rig.Tick();
    EXPECT_EQ(Text(w, "LabelConnTypeValue"), UiText(377));
    EXPECT_EQ(Text(w, "LabelUpsIPAddressValue"), "7");
    EXPECT_FALSE(w.Control("LabelUpsIPAddress")->isHidden());
}

// The sample has one device: a new selection of it with another record stands for the second.
TEST_F(InfoScreenTest, SecondDeviceNeverShowsTheFirstOnesValues) {
    SM_DEV& d = Device(21);
    d.UPSType = '3';
    // Writes the byte at offset 664 of the record, as a character and not as a number.
    reinterpret_cast<char*>(&d)[664] = '2';
    TMainVantor& w = Show();
    EXPECT_EQ(Text(w, "LabelBattBenchesValue"), "2");
    // Zero and an unknown kind have nothing to show, so the labels must be emptied rather than
    // left with the earlier texts.
    reinterpret_cast<char*>(&d)[664] = 0;
    d.UPSType = 'Z'; // no kind text
    Show();
    EXPECT_EQ(Text(w, "LabelBattBenchesValue"), "");
    EXPECT_EQ(Text(w, "LabelUpsTypeValue"), "");
}

TEST_F(InfoScreenTest, ReachedFromTheSystemScreenAndBack) {
    Device(14);
    TMainVantor& w = Show();
    rig.Click("ImageStandardSystem");
    EXPECT_EQ(w.Page(), PAGE_SYSTEM);
    EXPECT_TRUE(w.Control("PanelSystemSensor")->isVisible()); // the way in opens the Sensor tab
    rig.Click("ImageSystemInfo");
    EXPECT_EQ(w.Page(), PAGE_INFO);
    EXPECT_TRUE(w.Control("PanelInfoProperty")->isVisible());
    rig.Click("ImageInfoNominal");
    EXPECT_TRUE(w.Control("PanelInfoNominal")->isVisible());
    EXPECT_FALSE(w.Control("PanelInfoProperty")->isVisible());
    rig.Click("ImageInfoHome");
    // Home leads back one step, to the system screen it was opened from; only the next Home
    // reaches the standard page.
    EXPECT_EQ(w.Page(), PAGE_SYSTEM);
    EXPECT_TRUE(w.Control("PanelSystem")->isVisible());
    rig.Click("ImageSystemHome");
    EXPECT_EQ(w.Page(), PAGE_STANDARD);
    EXPECT_TRUE(w.Control("PanelStandardOnLine")->isVisible());
}

} // namespace
} // namespace viewer_test
