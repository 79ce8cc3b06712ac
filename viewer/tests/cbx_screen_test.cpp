/*
 * Checks how a CBX record turns into states, colours and pages, at two levels. The CbxRules tests
 * pass a zeroed SM_DEV with a few bytes set straight to the rule functions, with no window. The
 * CbxScreen tests build a rig in a fixed order: the config entries, the agent block, one record
 * per cabinet, then the window. From there clicks and Tick calls move the pages on, and tests edit
 * records through rig.Dev between ticks. The number of ticks between a step and its check is
 * therefore part of what is tested.
 */
#include "viewer_rig.h"

#include "common/config/device_type.h"
#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"
#include "screen_checks.h"
#include "viewer/screens/cbx_rules.h"

#include <QLabel>

namespace viewer_test {
namespace {

// Offsets of the CBX fields the cases name.
constexpr std::size_t MODULE_LOW = 182, CBX_ALARMS = 218;

void SetBit(SM_DEV& dev, std::size_t offset, int bit) {
    SetBits(dev, {{int(offset), bit}});
}
// The offset counts bytes from the start of SM_DEV and must lie inside it. Writing raw bytes lets
// a case hit exactly the offset a rule reads, whatever field covers it.
void SetByte(SM_DEV& dev, std::size_t offset, BYTE value) {
    reinterpret_cast<BYTE*>(&dev)[offset] = value;
}

// A cabinet's record of a system with cabinets A-D, read through its own letter.
void CabinetRecord(SM_DEV& dev, char own, BYTE systemState = 1) {
    dev.DataValid = 1;
    dev.DeviceType = DEVTYPE_CBX;
    dev.CommStatus = COMM_OK;
    dev.Status = 0;
    std::snprintf(dev.Name, sizeof dev.Name, "Cabinet %c", own);
    for (int i = 0; i < 4; ++i) {
        // Entry i carries the letter that CbxOwnCabinet is matched against. A record whose own
        // letter is in no entry makes the cabinet screen show its no-data line.
        dev.CbxCabinet[i].Letter = char('A' + i);
        dev.CbxCabinetState[i] = 1;
    }
    dev.CbxOwnCabinet = own;
    // The voltage differs per cabinet, A giving 220 and C giving 222, so a test can tell from the
    // screen whose record is being read.
    dev.Vin1 = WORD(220 + own - 'A');
    dev.CbxSystemState = systemState;
    // Every module slot empty but the first.
    for (int j = 0; j < 7; ++j) SetByte(dev, MODULE_LOW + 2 * j + 1, j == 0 ? 0x00 : 0x80);
}

// A local system "CBX 1" whose cabinets A-D are devices 2-5 (B and D only when asked).
void LocalSystem(ViewerRig& rig, const char* bpu = "2,3,4,5") {
    // Starts at zero so that a list with fewer than four numbers leaves the remaining cabinets at
    // 0, which means no device.
    int n[4] = {};
    std::sscanf(bpu, "%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3]);
    std::string modular = "[Mod_00]\nName=\"CBX 1\"\n";
    // The BPU numbers are one above the device index: BPUIndex1=2 makes cabinet A the record at
    // rig.Dev(1), and SelectedDevice then reads 1.
    for (int c = 0; c < 4; ++c)
        modular += "BPUIndex" + std::to_string(c + 1) + "=" + std::to_string(n[c]) + "\n";
    rig.WriteFile("modular.ini", modular);
    for (int u = 1; u <= 4; ++u)
        rig.Append("[UPS_0" + std::to_string(u) + "]\nName=\"Cabinet " + char('A' + u - 1) +
                   "\"\nType=\"KAVOR5000000\"\nConnection=3\nIPAddress=\"127.0.0.1\"\nDevice=" +
                   std::to_string(u) + "\n");
}

// The local CBX system shown on its standard screen, cabinet A (device 2) answering.
TMainVantor& ShowLocalSystem(ViewerRig& rig, const char* bpu = "2,3,4,5") {
    LocalSystem(rig, bpu);
    rig.MakeAgentBlock();
    // All four records answer even when bpu names fewer cabinets, so a cabinet missing from the
    // screen is missing because of its BPU number and not for lack of data.
    for (int i = 1; i <= 4; ++i) CabinetRecord(rig.Dev(i), char('A' + i - 1));
    TMainVantor& w = rig.Open();
    rig.ClickLocal(0);
    rig.Tick();
    return w;
}

// The CBX screen of cabinet letter, opened from the standard screen's system picture.
void OpenCabinetView(ViewerRig& rig) {
    rig.Click("ImageStandardSystem");
    rig.Tick(); // cabinet chosen: tabs enabled
    rig.Tick(); // cabinet data valid: the screen opens
}

TEST(CbxRules, ModuleSlotsTakeTheHighestStateThatHolds) {
    // Slots count from 0 here, two bytes each from 182, so slot 2 is read at 186 and 187. Bit 0x80
    // of the high byte means no module. When several bits are set one state wins: 0x08 alone gives
    // icon 4, but 0x09 gives icon 0.
    const struct {
        BYTE Low, High;
        int Icon; // -1 no module
    } cases[] = {
        {0x00, 0x80, -1}, {0x00, 0x08, 4}, {0x00, 0x09, 0}, {0x20, 0x02, 2},
        {0x01, 0x40, 3},  {0x00, 0x04, 5}, {0x00, 0x02, 6}, {0x00, 0x10, 1},
    };
    for (const auto& c : cases) {
        SM_DEV dev{};
        SetByte(dev, MODULE_LOW + 4, c.Low); // slot 2: low byte at 186, high at 187
        SetByte(dev, MODULE_LOW + 5, c.High);
        EXPECT_EQ(ModuleStateIcon(dev, 2), c.Icon) << int(c.Low) << " " << int(c.High);
        // The neighbouring slot is still zero and must stay at icon 0, which catches a read from
        // the wrong pair of bytes.
        EXPECT_EQ(ModuleStateIcon(dev, 1), 0);
    }
}

TEST(CbxRules, SystemAndCabinetLinesFollowTheirRulesInOrder) {
    // Codes 0, 240, 241, 20 and 21 settle the line by themselves: code 0 stays at no data though
    // 219.2 is set, and code 20 stays normal with five bits set. With the other codes the first
    // matching rule decides, so 219.2 wins over 219.6 and 220.6. The state text is mostly 580 plus
    // the code, but code 21 has 861.
    const struct {
        const char* What;
        BYTE State;
        std::initializer_list<std::pair<int, int>> Set; // byte.bit of CbxAlarms
        STATE_LABELS System;
    } cases[] = {
        {"no data", 0, {{219, 2}}, {580, 547, COLOR_NO_DATA}},
        {"code 240", 240, {}, {618, 547, COLOR_NO_DATA}},
        {"code 241", 241, {}, {619, 547, COLOR_NO_DATA}},
        {"all bytes zero", 1, {}, {581, 561, COLOR_NORMAL}},
        {"219.2 then 219.6", 1, {{219, 2}, {219, 6}, {220, 6}}, {581, 552, COLOR_ALARM}},
        {"rule 1 at code 2",
         2,
         {{220, 6}, {221, 2}, {221, 4}, {221, 6}, {218, 3}},
         {582, 572, COLOR_WARNING}},
        {"code 4 on bypass", 4, {{220, 3}, {220, 6}}, {584, 563, COLOR_BYPASS}},
        {"code 20", 20, {{220, 6}, {221, 2}, {221, 4}, {221, 6}, {218, 3}}, {600, 0, COLOR_NORMAL}},
        {"code 21", 21, {{220, 6}, {221, 2}, {221, 4}, {221, 6}, {218, 3}}, {861, 0, COLOR_NORMAL}},
    };
    for (const auto& c : cases) {
        SM_DEV dev{};
        dev.CbxSystemState = c.State;
        for (auto [offset, bit] : c.Set) SetBit(dev, std::size_t(offset), bit);
        EXPECT_EQ(CbxSystemLabels(dev), c.System) << c.What;
        // The same bits in a cabinet's bytes (+0 is 218's place) follow the cabinet's rules.
        dev.CbxCabinetState[1] = c.State;
        // Each cabinet has 14 bytes starting at 96, so cabinet index 1 starts at 110. Bit 219.2 of
        // the system thus becomes bit 2 of byte 111. Only the state text is compared, since alarm
        // text and colour follow the cabinet's own rules.
        for (auto [offset, bit] : c.Set) SetBit(dev, 96 + 14 + std::size_t(offset - 218), bit);
        STATE_LABELS cabinet = CbxCabinetLabels(dev, 1);
        EXPECT_EQ(cabinet.StateText, c.System.StateText) << c.What;
    }
    SM_DEV dev{};
    // An index outside 0 to 3 must give the no-data labels. The screen depends on this when no
    // entry carries the device's letter.
    EXPECT_EQ(CbxCabinetLabels(dev, 4), (STATE_LABELS{580, 547, COLOR_NO_DATA}));
    EXPECT_EQ(CbxCabinetLabels(dev, -1), (STATE_LABELS{580, 547, COLOR_NO_DATA}));
}

TEST(CbxRules, FlowDiagramByStateCode) {
    // In state 4 the battery block depends on byte 220: 0x08 hides it and 0x09 shows it. The
    // colours in a row count only for blocks that are visible there; for hidden ones the value is
    // just a filler.
    const struct {
        const char* What;
        BYTE State, Byte220;
        bool Input, Battery, Inverter, Output, Bypass;
        ARGB OutputColor, BatteryColor;
    } cases[] = {
        {"no data", 0, 0, false, false, false, false, false, COLOR_NORMAL, COLOR_NORMAL},
        {"on bypass, battery off", 4, 0x08, true, false, false, true, true, COLOR_BYPASS,
         COLOR_NORMAL},
        {"on bypass, battery on", 4, 0x09, true, true, false, true, true, COLOR_BYPASS,
         COLOR_NORMAL},
        {"warning", 6, 0, false, true, true, true, false, COLOR_WARNING, COLOR_WARNING},
        {"output off", 1, 0, true, true, false, false, false, COLOR_NORMAL, COLOR_NORMAL},
        {"state 2", 2, 0, true, false, false, false, false, COLOR_NORMAL, COLOR_NORMAL},
    };
    for (const auto& c : cases) {
        SM_DEV dev{};
        dev.CbxSystemState = c.State;
        SetByte(dev, CBX_ALARMS + 2, c.Byte220);
        ONLINE_FLOW f = CbxFlow(dev);
        EXPECT_EQ(f.Input.Visible, c.Input) << c.What;
        EXPECT_EQ(f.Rectifier.Visible, c.Input) << c.What;
        EXPECT_EQ(f.Battery.Visible, c.Battery) << c.What;
        EXPECT_EQ(f.Inverter.Visible, c.Inverter) << c.What;
        EXPECT_EQ(f.Output.Visible, c.Output) << c.What;
        EXPECT_EQ(f.Bypass.Visible, c.Bypass) << c.What;
        EXPECT_EQ(f.BypassIn, f.Bypass) << c.What;
        if (c.Output) {
            EXPECT_EQ(f.Output.Color, c.OutputColor) << c.What;
        }
        if (c.Battery) {
            EXPECT_EQ(f.Battery.Color, c.BatteryColor) << c.What;
        }
        if (c.Bypass) {
            EXPECT_EQ(f.Bypass.Color, COLOR_BYPASS) << c.What;
        }
    }
}

TEST(CbxScreen, StandardScreenShowsTheSystemLineOutlinesAndFlow) {
    ViewerRig rig;
    LocalSystem(rig);
    rig.MakeAgentBlock();
    for (int i = 1; i <= 4; ++i) CabinetRecord(rig.Dev(i), char('A' + i - 1), 4);
    SetByte(rig.Dev(1), CBX_ALARMS + 2, 0x08);
    // Cabinet C is index 2, so its bytes start at 96 + 28 = 124 and this sets bit 2 of byte 125,
    // the counterpart of the system's 219.2. The edit goes into cabinet A's record, because that
    // is the one the screen reads.
    SetBit(rig.Dev(1), 96 + 14 * 2 + 1, 2); // cabinet C: +1.2, an alarm bit
    rig.Dev(1).CbxCabinetState[3] = 0;      // cabinet D without data
    rig.Dev(1).CbxCabinetState[1] = 240;    // B: no grey outline for 240
    TMainVantor& w = rig.Open();
    rig.ClickLocal(0);
    rig.Tick();
    ASSERT_EQ(w.Page(), PAGE_STANDARD);
    EXPECT_EQ(Text(w, "LabelStandardState"), UiText(584));
    EXPECT_EQ(LabelColor(w, "LabelStandardState"), COLOR_BYPASS);
    EXPECT_TRUE(w.Control("RectangleBypassOut2")->isVisible());
    EXPECT_FALSE(w.Control("RectangleBattery")->isVisible());
    EXPECT_FALSE(w.Control("RectangleInverter")->isVisible());
    EXPECT_EQ(Fill(w, "RectangleOutput"), COLOR_BYPASS);
    EXPECT_EQ(Fill(w, "PathCBXCabinetA"), COLOR_NORMAL);
    EXPECT_EQ(Fill(w, "PathCBXCabinetB"), COLOR_NORMAL);
    EXPECT_EQ(Fill(w, "PathCBXCabinetC"), COLOR_ALARM);
    EXPECT_EQ(Fill(w, "PathCBXCabinetD"), COLOR_NO_DATA);
}

TEST(CbxScreen, SystemPictureOpensTheOwnCabinetWithItsModulesAndOutputTab) {
    ViewerRig rig;
    TMainVantor& w = ShowLocalSystem(rig);
    SetByte(rig.Dev(1), MODULE_LOW + 3, 0x08); // slot 2 in standby
    // Only the cabinet's state becomes 4 while the system's stays 1. The label checked below must
    // therefore read 584, the cabinet's line, and not 581.
    rig.Dev(1).CbxCabinetState[0] = 4;
    rig.Tick();
    rig.Click("ImageStandardSystem");
    EXPECT_EQ(w.Page(), PAGE_CBX_CABINET);
    // isVisibleTo asks whether the panel would show if PanelCBX did, so the check does not depend
    // on PanelCBX being on screen at this point.
    EXPECT_TRUE(w.Control("PanelCBXCabinetA")->isVisibleTo(w.Control("PanelCBX")));
    rig.Tick();
    EXPECT_EQ(w.Page(), PAGE_CBX_SHOW);
    EXPECT_TRUE(w.Control("PanelCBXTabOutput")->isEnabled());
    rig.Tick();
    ASSERT_EQ(w.Page(), PAGE_CBX);
    EXPECT_TRUE(w.Control("PanelCBX")->isVisible());
    EXPECT_TRUE(w.Control("PanelCBXOutput")->isVisible());
    EXPECT_TRUE(w.Control("PanelCBXCabinet")->isVisible());
    EXPECT_TRUE(w.Control("PanelCBXShelter1")->isVisible());
    EXPECT_TRUE(w.Control("PanelCBXShelter2")->isVisible());
    EXPECT_FALSE(w.Control("PanelCBXShelter3")->isVisible());
    // The expected picture has to be rendered at the control's own size, otherwise the pixel
    // comparison would fail even for the right icon.
    QSize size = w.Control("ImageCBXStateShelter2")->size();
    EXPECT_EQ(w.Control<PictureButton>("ImageCBXStateShelter2")->Picture().toImage(),
              RenderPicture(ModuleStateName(4), size).toImage());
    EXPECT_TRUE(w.Control("PanelCBXState")->isVisible());
    EXPECT_EQ(Text(w, "LabelCBXState"), UiText(584));
    EXPECT_EQ(LabelColor(w, "LabelCBXState"), COLOR_BYPASS);
    EXPECT_TRUE(w.Control("PanelCBXAlarm")->isVisible());
    EXPECT_FALSE(w.Control("PanelStandardAlarm")->isVisible());
    rig.Click("ImageCBXAlarm");
    EXPECT_TRUE(w.Control("ListBoxCBXAlarm")->isVisible());
    rig.Click("ImageCBXAlarm");
    EXPECT_FALSE(w.Control("ListBoxCBXAlarm")->isVisible());
    rig.Click("ImageCBXBattery");
    EXPECT_TRUE(w.Control("PanelCBXBattery")->isVisible());
    EXPECT_FALSE(w.Control("PanelCBXOutput")->isVisible());
    KeepScreenShot(&w, "cbx_screen");

    // Going home takes two steps as well: the click only sets PAGE_CBX_HOME, and the next tick
    // brings the standard screen back and swaps the alarm panels.
    rig.Click("ImageCBXHome");
    EXPECT_EQ(w.Page(), PAGE_CBX_HOME);
    rig.Tick();
    EXPECT_EQ(w.Page(), PAGE_STANDARD);
    EXPECT_FALSE(w.Control("PanelCBX")->isVisible());
    EXPECT_TRUE(w.Control("PanelStandardOnLine")->isVisible());
    EXPECT_TRUE(w.Control("PanelStandardAlarm")->isVisible());
    EXPECT_FALSE(w.Control("PanelCBXState")->isVisible());
}

TEST(CbxScreen, CabinetClicksChangeTheRecordAndASilentCabinetKeepsIt) {
    ViewerRig rig;
    TMainVantor& w = ShowLocalSystem(rig);
    OpenCabinetView(rig);
    ASSERT_EQ(w.Page(), PAGE_CBX);
    EXPECT_EQ(SelectedDevice.load(), 1);
    rig.Click("ImageCBXCabinetC");
    EXPECT_EQ(SelectedDevice.load(), 3);
    EXPECT_EQ(w.Page(), PAGE_CBX_CABINET);
    rig.Tick();
    rig.Tick();
    EXPECT_EQ(w.Page(), PAGE_CBX);
    EXPECT_EQ(std::string(CurrentDevice.Snapshot().Name), "Cabinet C");
    // The system's item takes the values of whichever cabinet is read.
    EXPECT_EQ(Text(w, "LabelCBXVin1"), "222");

    // Cabinet B goes silent: the record shown stays C's, the drawing and tabs stay off.
    rig.Dev(2).Status = rig.Dev(2).CommStatus = COMM_NO_DATA_LIMIT + 1;
    rig.Click("ImageCBXCabinetB");
    // The selection moves only to a cabinet that communicates, so it stays at 3 although B, device
    // 2, was clicked. The page still goes back to the choosing step and waits there.
    EXPECT_EQ(SelectedDevice.load(), 3);
    rig.Tick();
    EXPECT_EQ(w.Page(), PAGE_CBX_CABINET);
    EXPECT_FALSE(w.Control("PanelCBXTabInput")->isEnabled());
    EXPECT_FALSE(w.Control("PanelCBXCabinet")->isVisible());
    EXPECT_EQ(Fill(w, "PathCBXNetworkB"), COLOR_ALARM);
    EXPECT_EQ(Fill(w, "PathCBXNetworkA"), COLOR_NORMAL);

    // At 200 a cabinet still communicates.
    rig.Dev(2).Status = rig.Dev(2).CommStatus = COMM_NO_DATA_LIMIT;
    rig.Tick();
    EXPECT_EQ(Fill(w, "PathCBXNetworkB"), COLOR_NORMAL);
}

TEST(CbxScreen, OnlyCabinetsWithDevicesGetNetworkPaths) {
    ViewerRig rig;
    // The list has a system only when its cabinet A has a device.
    TMainVantor& w = ShowLocalSystem(rig, "2,0,4,0");
    // Paints the two paths in a colour the screen does not use, so finding it unchanged after the
    // tick proves that the screen never touched them.
    for (const char* path : {"PathCBXNetworkB", "PathCBXNetworkD"})
        w.Control<FlowBlock>(path)->SetColor(ArgbColor(0xFF123456));
    // BPU number 4 is device index 3, so this silences cabinet C.
    rig.Dev(3).Status = rig.Dev(3).CommStatus = 250;
    rig.Tick();
    EXPECT_EQ(Fill(w, "PathCBXNetworkA"), COLOR_NORMAL);
    EXPECT_EQ(Fill(w, "PathCBXNetworkB"), 0xFF123456u);
    EXPECT_EQ(Fill(w, "PathCBXNetworkC"), COLOR_ALARM);
    EXPECT_EQ(Fill(w, "PathCBXNetworkD"), 0xFF123456u);
}

TEST(CbxScreen, ABpuIndexOutsideTheDeviceNumbersIsNoCabinet) {
    ViewerRig rig;
    TMainVantor& w = ShowLocalSystem(rig, "2,40,0,0");
    OpenCabinetView(rig);
    ASSERT_EQ(w.Page(), PAGE_CBX);
    rig.Click("ImageCBXCabinetB");
    // The number 40 names no device, so the click on B must leave cabinet A selected.
    EXPECT_EQ(SelectedDevice.load(), 1);
    rig.Tick();
    EXPECT_EQ(Fill(w, "PathCBXNetworkA"), COLOR_NORMAL);
}

TEST(CbxScreen, ALetterNoEntryCarriesShowsTheCabinetWithoutData) {
    ViewerRig rig;
    TMainVantor& w = ShowLocalSystem(rig);
    OpenCabinetView(rig);
    ASSERT_EQ(w.Page(), PAGE_CBX);
    EXPECT_EQ(Text(w, "LabelCBXState"), UiText(581));
    // Cabinet D's device names itself 'X', which no entry of the record carries.
    rig.Dev(4).CbxOwnCabinet = 'X';
    rig.Click("ImageCBXCabinetD");
    // Two ticks open the screen for the new cabinet and the third lets its labels settle on the
    // record with the unknown letter.
    rig.Tick();
    rig.Tick();
    rig.Tick();
    EXPECT_EQ(Text(w, "LabelCBXState"), UiText(580));
    EXPECT_EQ(Text(w, "LabelCBXAlarm"), UiText(547));
    EXPECT_EQ(LabelColor(w, "LabelCBXState"), COLOR_NO_DATA);
}

TEST(CbxScreen, SilentCabinetSwitchesToTheFirstAnsweringOneInBpuOrder) {
    ViewerRig rig;
    TMainVantor& w = ShowLocalSystem(rig);
    OpenCabinetView(rig);
    rig.Click("ImageCBXCabinetD");
    rig.Tick();
    rig.Tick();
    ASSERT_EQ(SelectedDevice.load(), 4);
    // Silences A and D together. D is the one shown, and the search must pass over A and take B,
    // device 2.
    for (int i : {1, 4}) rig.Dev(i).Status = rig.Dev(i).CommStatus = 255;
    rig.Tick(); // the copy shows the lost link
    rig.Tick(); // the switch
    EXPECT_EQ(SelectedDevice.load(), 2);
    // The switch runs through the same page steps as a click on a cabinet, so either of the two
    // steps is accepted here.
    EXPECT_TRUE(w.Page() == PAGE_CBX_CABINET || w.Page() == PAGE_CBX_SHOW) << w.Page();
    // With B and C silent too, no cabinet is left to switch to and the lost-communication page
    // must appear.
    for (int i : {2, 3}) rig.Dev(i).Status = rig.Dev(i).CommStatus = 255;
    rig.Tick();
    rig.Tick();
    EXPECT_EQ(w.Page(), PAGE_COMMLOST);
}

} // namespace
} // namespace viewer_test
