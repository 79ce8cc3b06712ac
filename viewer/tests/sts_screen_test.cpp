/*
 * Feeds STS and ATS records to the viewer window and checks the switch screen drawn from them:
 * sources, transfer paths, output, switch bars, charts, loads and card flips. Sts builds a
 * function that fills in the type, the phase setting and single status bits by record offset;
 * ShowDevice takes it, and a test can wrap it to set more fields. The helpers in screen_checks.h
 * then read fills, label colours and visibility. A record changed later needs a tick before it is
 * read back.
 */
#include "viewer_rig.h"

#include "common/config/device_type.h"
#include "gui/arc_gauge.h"
#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/state_colors.h"
#include "screen_checks.h"
#include "viewer/screens/input_chart.h"
#include "viewer/screens/sensor_panels.h"

#include <QLabel>

namespace viewer_test {
namespace {

// An STS (or with upsType '5' an ATS) record with the status bits given.
auto Sts(char upsType, BITS bits, char ioConf = '4') {
    // The captured list is a view of the caller's pairs, not a copy of them, so the returned
    // function may run only while that braced list is alive.
    return [=](SM_DEV& dev) {
        dev.UPSType = upsType;
        dev.IOConf = ioConf;
        SetBits(dev, bits);
    };
}

bool Shown(TMainVantor& w, const char* name) {
    return ShownOn(w, "PanelSTS", name);
}

// Bit 416.1 puts the load on source 1, and 418.3 makes source 2 the preferred one. A healthy
// source that is not preferred has the bypass colour, and the path under load takes the colour of
// its source: 416.1 with 418.3 turns source 1, system 1 and the output to bypass and leaves system
// 2 without data. A closed manual bypass (425.1) keeps an STS output normal even with 416.3 set,
// though alarm text 686 stays.
TEST(StsScreen, SourcesPathsOutputAndStateLineByStatusBits) {
    const struct {
        const char* What;
        char UpsType;
        BITS Bits;
        ARGB Source1, Source2, System1, System2, Output;
        int State, Alarm; // 0 empty
        ARGB Line;
    } cases[] = {
        // clang-format off
        // what, UPSType, bits: source 1, source 2, system 1, system 2, output; state, alarm, line
        {"load on source 1, source 2 preferred", '6', {{416, 1}, {418, 3}},
         COLOR_BYPASS, COLOR_NORMAL, COLOR_BYPASS, COLOR_NO_DATA, COLOR_BYPASS, 679, 0, COLOR_BYPASS},
        {"load on source 2, source 1 preferred", '6', {{416, 0}},
         COLOR_NORMAL, COLOR_BYPASS, COLOR_NO_DATA, COLOR_BYPASS, COLOR_BYPASS, 680, 0, COLOR_BYPASS},
        {"ATS with its output switch open", '5', {{416, 1}, {416, 3}},
         COLOR_NORMAL, COLOR_BYPASS, COLOR_NORMAL, COLOR_NO_DATA, COLOR_ALARM, 682, 686, COLOR_ALARM},
        {"STS whose source 1 bypass is closed", '6', {{416, 1}, {416, 3}, {425, 1}},
         COLOR_NORMAL, COLOR_BYPASS, COLOR_NORMAL, COLOR_NO_DATA, COLOR_NORMAL, 679, 686, COLOR_NORMAL},
        {"STS whose source 2 bypass is closed", '6', {{416, 0}, {425, 0}},
         COLOR_NORMAL, COLOR_BYPASS, COLOR_NO_DATA, COLOR_BYPASS, COLOR_BYPASS, 680, 688, COLOR_BYPASS},
        {"both input switches open", '6', {{416, 1}, {422, 1}, {424, 1}},
         COLOR_NORMAL, COLOR_BYPASS, COLOR_NORMAL, COLOR_NO_DATA, COLOR_ALARM, 682, 689, COLOR_ALARM},
        {"420.2 after 419.3", '6', {{416, 1}, {419, 3}, {420, 2}},
         COLOR_NORMAL, COLOR_BYPASS, COLOR_NORMAL, COLOR_NO_DATA, COLOR_ALARM, 679, 684, COLOR_ALARM},
        {"source alarms and a lost source", '6', {{416, 0}, {422, 3}, {423, 0}, {418, 0}},
         COLOR_ALARM, COLOR_NO_DATA, COLOR_NO_DATA, COLOR_ALARM, COLOR_BYPASS, 680, 683, COLOR_ALARM},
        {"both paths in alarm", '6', {{416, 1}, {420, 3}},
         COLOR_NORMAL, COLOR_BYPASS, COLOR_ALARM, COLOR_ALARM, COLOR_NORMAL, 679, 0, COLOR_NORMAL},
        // A type outside '5' and '6' is handled as an ATS: no bypass keeps the load.
        {"other type with a closed bypass bit", '1', {{416, 1}, {416, 3}, {425, 1}},
         COLOR_NORMAL, COLOR_BYPASS, COLOR_NORMAL, COLOR_NO_DATA, COLOR_ALARM, 682, 686, COLOR_ALARM},
        // clang-format on
    };
    for (const auto& c : cases) {
        // Bits are only ever added to a record, so each row needs a fresh rig and device.
        ViewerRig rig;
        TMainVantor& w = rig.ShowDevice(DEVTYPE_STS, Sts(c.UpsType, c.Bits));
        ASSERT_EQ(w.Page(), PAGE_STS) << c.What;
        EXPECT_TRUE(w.Control("PanelSTS")->isVisible()) << c.What;
        EXPECT_FALSE(w.Control("PanelStandardOnLine")->isVisible()) << c.What;
        // Each source colour must reach both its path and the connecting rectangle, or the line
        // would change colour halfway.
        EXPECT_EQ(Fill(w, "PathSTSSource1"), c.Source1) << c.What;
        EXPECT_EQ(Fill(w, "RectangleSTSInputToSwitchSource1"), c.Source1) << c.What;
        EXPECT_EQ(Fill(w, "PathSTSSource2"), c.Source2) << c.What;
        EXPECT_EQ(Fill(w, "RectangleSTSInputSource2"), c.Source2) << c.What;
        EXPECT_EQ(Fill(w, "PathSTSSystem1"), c.System1) << c.What;
        EXPECT_EQ(Fill(w, "PathSTSSystem2"), c.System2) << c.What;
        EXPECT_EQ(Fill(w, "PathSTSOutput"), c.Output) << c.What;
        EXPECT_EQ(Fill(w, "RectangleSTSOutput"), c.Output) << c.What;
        // A 0 in the table stands for an empty label and must not be looked up as a text number.
        EXPECT_EQ(Text(w, "LabelStandardState"), c.State ? UiText(c.State) : QString()) << c.What;
        EXPECT_EQ(Text(w, "LabelStandardAlarm"), c.Alarm ? UiText(c.Alarm) : QString()) << c.What;
        EXPECT_EQ(LabelColor(w, "LabelStandardState"), c.Line) << c.What;
        // State and alarm labels share one colour. It can differ from the output's: with source
        // alarms the line is in alarm while the output keeps the bypass colour.
        EXPECT_EQ(LabelColor(w, "LabelStandardAlarm"), c.Line) << c.What;
    }
}

TEST(StsScreen, SwitchBarsBranchesAndTransferPathCorners) {
    {
        ViewerRig rig;
        // 422.1 opens input switch 1, so its bar disappears, and 425.0 closes the bypass of source
        // 2, so that bar appears. A bar is visible while its switch is closed.
        TMainVantor& w = rig.ShowDevice(DEVTYPE_STS, Sts('6', {{416, 1}, {422, 1}, {425, 0}}));
        EXPECT_FALSE(Shown(w, "RectangleSTSSwicthInput1"));
        EXPECT_TRUE(Shown(w, "RectangleSTSSwicthInput2"));
        EXPECT_TRUE(Shown(w, "RectangleSTSSwitchOutput"));
        EXPECT_TRUE(Shown(w, "RectangleSTSSwitchBypassSource2"));
        EXPECT_FALSE(Shown(w, "RectangleSTSSwitchBypassSource1"));
        EXPECT_TRUE(Shown(w, "RectangleSTSInputToBypass1Source1"));
        // The closed bypass carries the colour of source 2 towards the output, while the open one
        // of source 1 stays without data.
        EXPECT_EQ(Fill(w, "RectangleSTSSwitchToOutput1Source2"), Fill(w, "PathSTSSource2"));
        EXPECT_EQ(Fill(w, "RectangleSTSSwitchToOutput1Source1"), COLOR_NO_DATA);
        // The rounded corner shows which side the load comes from: bottom left for source 1, top
        // left for source 2. The pointer is used again after the tick, as the same control is
        // updated in place.
        auto* junction = w.Control<FlowBlock>("RectangleSTSSystemToSwitchOutput");
        EXPECT_EQ(junction->RoundedCorners(), unsigned(FlowBlock::BOTTOM_LEFT));
        EXPECT_EQ(junction->Color().rgba(), Fill(w, "PathSTSSystem1"));
        EXPECT_EQ(Fill(w, "RectangleSTSSystemToOutputSource1"), Fill(w, "PathSTSSystem1"));
        EXPECT_EQ(Fill(w, "RectangleSTSSystemToOutputSource2"), COLOR_NO_DATA);
        EXPECT_TRUE(Shown(w, "ImageSTSPreferredSource1"));
        EXPECT_FALSE(Shown(w, "ImageSTSPreferredSource2"));
        // A plain assignment, unlike SetBits, clears the other bits of the byte: 416.1 goes, which
        // moves the load to source 2. Raw398 starts at record offset 398, so 416 is index 18.
        rig.Dev(0).Raw398[416 - 398] = 0x08; // 416.3 alone: load on source 2, output open
        rig.Dev(0).Raw398[418 - 398] = 0x08;
        rig.Tick();
        EXPECT_FALSE(Shown(w, "RectangleSTSSwitchOutput"));
        EXPECT_EQ(junction->RoundedCorners(), unsigned(FlowBlock::TOP_LEFT));
        EXPECT_EQ(junction->Color().rgba(), Fill(w, "PathSTSSystem2"));
        EXPECT_TRUE(Shown(w, "ImageSTSPreferredSource2"));
    }
    // An ATS, and any type but an STS's, has no manual bypass branches.
    for (char type : {'5', '1'}) {
        ViewerRig rig;
        // 425.1 is set on purpose: on an STS it closes the bypass of source 1, yet here the
        // branches must stay hidden.
        TMainVantor& w = rig.ShowDevice(DEVTYPE_STS, Sts(type, {{416, 1}, {425, 1}}));
        for (const char* branch :
             {"RectangleSTSInputToBypass1Source1", "RectangleSTSSwitchBoxBypassSource2",
              "RectangleSTSSwitchBypassSource1", "RectangleSTSSwitchToOutput2Source2"})
            EXPECT_FALSE(Shown(w, branch)) << type << " " << branch;
    }
}

// IOConf '1' selects the single-phase display, which has one bar per source and no second load
// panel. The load colour is normal at 100, warning at 101 and alarm at 126, while the gauge stops
// at 360 degrees from 100 up. The raw current 123 reads as "123" on an STS but as tenths, "12.3",
// on an ATS.
TEST(StsScreen, ChartsValuesLoadsAndCurrents) {
    const struct {
        const char* What;
        char UpsType, IoConf;
        WORD Load;
        ARGB LoadColor;
        int Angle;
        const char* Current;
    } cases[] = {
        {"STS load 100", '6', '4', 100, COLOR_NORMAL, 360, "123"},
        {"ATS load 101", '5', '4', 101, COLOR_WARNING, 360, "12.3"},
        {"ATS load 126, single phase", '5', '1', 126, COLOR_ALARM, 360, "12.3"},
        {"STS load 40", '6', '1', 40, COLOR_NORMAL, 240, "123"},
    };
    for (const auto& c : cases) {
        ViewerRig rig;
        TMainVantor& w = rig.ShowDevice(DEVTYPE_STS, [&](SM_DEV& dev) {
            // The status bits go in first, then the measured values are added to the same record.
            Sts(c.UpsType, {{416, 1}}, c.IoConf)(dev);
            dev.Vin1 = 231, dev.Vin2 = 232, dev.Vin3 = 233, dev.Fin = 500;
            dev.Vout1 = 221, dev.Vout2 = 222, dev.Fout = 499; // source 2 at 264, 266, 288
            // The third voltage of source 2 is written by offset, apart from the first two, and
            // must still appear as the 223 bar.
            SetDevWord(dev, 392, 223);
            dev.Load1 = c.Load;
            SetDevWord(dev, 396, 123); // output current of phase 1
            SetDevWord(dev, 390, 7);   // synchronisation angle
            dev.Temperature = 31;
            // All 16 bytes are text without an end mark, so the reader has to stop by length: the
            // label shows the first 12, "STS-FW-1.23-".
            std::memcpy(reinterpret_cast<char*>(&dev) + 524, "STS-FW-1.23-rest", 16); // no NUL
        });
        bool mono = c.IoConf == '1';
        // Three-phase bars are listed from phase 3 down to phase 1, and the order counts in the
        // comparison.
        std::vector<CHART_BAR> one{{"Vin1", 231}},
            three{{"Vin3", 233}, {"Vin2", 232}, {"Vin1", 231}};
        EXPECT_EQ(w.Control<TInputChart>("ChartSTSSource1")->Bars(), mono ? one : three) << c.What;
        // Source 2 takes its values from the Vout fields, but its bars are still labelled as
        // inputs.
        std::vector<CHART_BAR> two =
            mono ? std::vector<CHART_BAR>{{"Vin1", 221}}
                 : std::vector<CHART_BAR>{{"Vin3", 223}, {"Vin2", 222}, {"Vin1", 221}};
        EXPECT_EQ(w.Control<TInputChart>("ChartSTSSource2")->Bars(), two) << c.What;
        EXPECT_EQ(Text(w, "LabelSTSVin1Source1"), mono ? "Vin(V)" : "Vin1(V)") << c.What;
        EXPECT_EQ(Shown(w, "LabelSTSVin1Source1GraphMono"), mono) << c.What;
        EXPECT_EQ(Shown(w, "LabelSTSVin3Source2Graph"), !mono) << c.What;
        EXPECT_EQ(Shown(w, "PanelSTSLoad2"), !mono) << c.What;
        EXPECT_EQ(Text(w, "LabelSTSVin3Source2Value"), "223") << c.What;
        // Frequencies are held in tenths and a zero decimal is dropped: 500 reads "50", 499 reads
        // "49.9".
        EXPECT_EQ(Text(w, "LabelSTSFinSource1Value"), "50") << c.What;
        EXPECT_EQ(Text(w, "LabelSTSFinSource2Value"), "49.9") << c.What;
        auto* pie = w.Control<ArcGauge>("PieSTSLoad1Value");
        EXPECT_EQ(pie->EndAngle(), c.Angle) << c.What;
        EXPECT_EQ(pie->Color().rgba(), c.LoadColor) << c.What;
        EXPECT_EQ(Text(w, "LabelSTSLoad1Value"), QString("%1%").arg(c.Load)) << c.What;
        EXPECT_EQ(Text(w, "LabelSTSCurrentLoad1Value"), c.Current) << c.What;
        EXPECT_EQ(Text(w, "LabelSTSSynchAngleValue"), "7") << c.What;
        EXPECT_EQ(Text(w, "LabelSTSTemperatureValue"), "31") << c.What;
        EXPECT_EQ(Text(w, "LabelSTSVersionValue"), "STS-FW-1.23-") << c.What;
    }
}

TEST(StsScreen, SourceCardsFlipAndTheSensorImageOpensTheSystemScreen) {
    ViewerRig rig;
    TMainVantor& w = rig.ShowDevice(DEVTYPE_STS, [](SM_DEV& dev) {
        Sts('6', {{416, 1}, {418, 3}, {419, 2}})(dev);
        // All sensors are marked absent before the first is filled in; the other way round, the
        // loop would wipe out its state. The two temperature bytes are high byte first, in tenths:
        // 0x00FD is 253, or 25.3.
        for (SENSOR_DATA& s : dev.SensorData) s.State = SENSOR_ABSENT;
        dev.SensorData[0] = {SENSOR_HUMIDITY, 70, {0x00, 0xFD}}; // 25.3 degrees, 70 %
    });
    EXPECT_TRUE(Shown(w, "Layer3DSTSSource1Graph"));
    EXPECT_FALSE(Shown(w, "Layer3DSTSSource1Detail"));
    // One image flips the card both ways, and the card of source 2 must not move with it.
    rig.Click("ImageSTSSource1");
    EXPECT_TRUE(Shown(w, "Layer3DSTSSource1Detail"));
    EXPECT_FALSE(Shown(w, "Layer3DSTSSource1Graph"));
    EXPECT_TRUE(Shown(w, "Layer3DSTSSource2Graph"));
    // Taken while source 1 shows its details and source 2 its graph, so one picture holds both
    // sides of a card.
    KeepScreenShot(&w, "sts_screen");
    rig.Click("ImageSTSSource1");
    EXPECT_TRUE(Shown(w, "Layer3DSTSSource1Graph"));
    rig.Click("ImageLanboxSensor");
    EXPECT_EQ(w.Page(), PAGE_SYSTEM);
    EXPECT_TRUE(w.Control("PanelSystem")->isVisible());
    // The sensor labels are read only after a tick on the newly opened page.
    rig.Tick();
    EXPECT_EQ(Text(w, "LabelSensor1TempValue"), "25.3");
    EXPECT_EQ(Text(w, "LabelSensor1HumValue"), "70");
    EXPECT_FALSE(w.Control("PanelSTS")->isVisible());
    // Home leads back to the STS panel, as the STS is still the selected device.
    rig.Click("ImageSystemHome");
    EXPECT_TRUE(w.Control("PanelSTS")->isVisible());
}

} // namespace
} // namespace viewer_test
