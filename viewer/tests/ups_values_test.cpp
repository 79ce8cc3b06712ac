/*
 * Checks what the viewer's window shows for crafted device records: texts, gauge angles, colours
 * and chart bars. Morva fills the agent's record before Open, so the window finds a named block,
 * and ClickLocal then selects row 0. The reference Morva returns points into that block: a test
 * writes a field, calls Tick for one poll pass and one window tick, and reads the controls by
 * name. A changed field is expected in the window only after that Tick.
 */
#include "viewer_rig.h"

#include "gui/arc_gauge.h"
#include "gui/state_colors.h"
#include "gui/window_grab.h"
#include "viewer/screens/input_chart.h"

#include <QLabel>

namespace viewer_test {
namespace {

ArcGauge* Gauge(TMainVantor& w, const char* name) {
    return w.Control<ArcGauge>(name);
}
// Takes the colour from the label's palette; rgba() includes the alpha byte, so expected values
// must be full ARGB.
ARGB FontColor(TMainVantor& w, const char* name) {
    return w.Control<QLabel>(name)->palette().color(QPalette::WindowText).rgba();
}

// A three-phase type-14 UPS that answers, with plain values.
SM_DEV& Morva(ViewerRig& rig) {
    // The block has to exist first, because Answering writes straight into its records.
    rig.MakeAgentBlock();
    SM_DEV& d = rig.Answering(0, 14);
    d.CommStatus = COMM_OK;
    d.NominalCode = 3100;
    d.IOConf = '4';
    // The phases differ, so a label bound to the wrong phase shows a wrong text.
    d.Vin1 = 231, d.Vin2 = 232, d.Vin3 = 233;
    d.Iin1 = 101, d.Iin2 = 102, d.Iin3 = 103;
    // Currents and frequencies are kept in tenths: 500 is shown as 50.0, and an Iin1 of 101 as
    // 10.1. Voltages are whole numbers.
    d.Fin = 500, d.Fout = 499, d.Fbypass = 501;
    d.Vout1 = d.Vout2 = d.Vout3 = 230;
    // These must not be 0, or the estimate could replace them: phase 3 with load 42 would then
    // read 18.2 by the formula tested below, not 5.2.
    d.Iout1 = 50, d.Iout2 = 51, d.Iout3 = 52;
    d.Ioutpk1 = d.Ioutpk2 = d.Ioutpk3 = 99;
    d.Load1 = 40, d.Load2 = 41, d.Load3 = 42;
    d.Vbypass1 = d.Vbypass2 = d.Vbypass3 = 229;
    d.Vbat = 408, d.Ibat = 123, d.Temperature = 30;
    d.UPSShutStatus.Battime = 75, d.UPSShutStatus.Batcap = 90;
    d.NompowerKVA = 10000;
    return d;
}

TEST(UpsValues, TextsInTheCLocaleOnEveryBoundLabel) {
    ViewerRig rig;
    Morva(rig);
    TMainVantor& w = rig.Open();
    rig.ClickLocal(0);
    rig.Tick();
    rig.Tick();
    const std::pair<const char*, const char*> texts[] = {
        {"LabelDetailVin2", "232"},        {"LabelValueVin3", "233"},
        {"LabelDetailIin1", "10.1"},       {"LabelDetailFin", "50.0"},
        {"LabelDetailIout3", "5.2"},       {"LabelDetailIoutpk2", "9.9"},
        {"LabelDetailFbypass", "50.1"},    {"LabelDetailVbat1", "408"},
        {"LabelDetailLoad2", "41%"},       {"LabelStandardLoad3", "42%"},
        {"LabelDetailAutonomy", "1h 15m"}, {"LabelStandardBattCharge", "90%"},
        {"LabelTSystemValue", "30"},
    };
    for (auto [name, text] : texts) EXPECT_EQ(Text(w, name), text) << name;
    // Arcs start at 160 and grow by two degrees per unit: load 40 ends at 160 + 80 = 240, charge
    // 90 at 340, temperature 30 at 220.
    EXPECT_EQ(Gauge(w, "PieDetailValueLoad1")->EndAngle(), 240);
    EXPECT_EQ(Gauge(w, "PieStandardValueBattCharge")->EndAngle(), 340);
    EXPECT_EQ(Gauge(w, "PieTSystemValue")->EndAngle(), 220);
}

struct GAUGE_CASE {
    WORD value;
    int angle;
    ARGB color;
};

TEST(UpsValues, LoadAndTemperatureGaugesAtTheirThresholds) {
    // Load 100 is still normal, 101 to 125 warns and 126 alarms. The arc is full from 100 on;
    // without the cap, 101 would end at 362.
    const GAUGE_CASE loads[] = {{100, 360, COLOR_NORMAL},
                                {101, 360, COLOR_WARNING},
                                {125, 360, COLOR_WARNING},
                                {126, 360, COLOR_ALARM},
                                {0xFFFF, 360, COLOR_ALARM}};
    // Temperature changes colour one step earlier than load: 100 already warns and 125 already
    // alarms. 99 ends at 160 + 198 = 358, just short of the full arc.
    const GAUGE_CASE temperatures[] = {{99, 358, COLOR_NORMAL},
                                       {100, 360, COLOR_WARNING},
                                       {124, 360, COLOR_WARNING},
                                       {125, 360, COLOR_ALARM}};
    ViewerRig rig;
    SM_DEV& d = Morva(rig);
    TMainVantor& w = rig.Open();
    rig.ClickLocal(0);
    for (const GAUGE_CASE& c : loads) {
        d.Load2 = c.value;
        rig.Tick();
        // One Tick must update the gauges of both pages, whichever of them is in front.
        for (const char* name : {"PieDetailValueLoad2", "PieStandardValueLoad2"}) {
            EXPECT_EQ(Gauge(w, name)->EndAngle(), c.angle) << name << " " << c.value;
            EXPECT_EQ(ColorArgb(Gauge(w, name)->Color()), c.color) << name << " " << c.value;
        }
    }
    for (const GAUGE_CASE& c : temperatures) {
        d.Temperature = c.value;
        rig.Tick();
        for (const char* name : {"PieTSystemValue", "PieTSystemValueOffLine"}) {
            EXPECT_EQ(Gauge(w, name)->EndAngle(), c.angle) << name << " " << c.value;
            EXPECT_EQ(ColorArgb(Gauge(w, name)->Color()), c.color) << name << " " << c.value;
        }
    }
}

TEST(UpsValues, ChargeArcStaysWithinTheGaugeForAnyStoredCharge) {
    // A WORD can hold more than 100 percent: without the limit, 254 would end at 160 + 508 = 668.
    // An empty battery leaves the arc at its start, 160.
    const std::pair<WORD, int> charges[] = {{0, 160}, {100, 360}, {254, 360}, {0xFFFF, 360}};
    ViewerRig rig;
    SM_DEV& d = Morva(rig);
    TMainVantor& w = rig.Open();
    rig.ClickLocal(0);
    for (auto [charge, angle] : charges) {
        d.UPSShutStatus.Batcap = charge;
        rig.Tick();
        EXPECT_EQ(Gauge(w, "PieDetailValueBattCharge")->EndAngle(), angle) << charge;
        EXPECT_EQ(Gauge(w, "PieStandardValueBattCharge")->EndAngle(), angle) << charge;
    }
}

TEST(UpsValues, RuntimeTextAndColourAroundFiveMinutes) {
    // Only runtimes below five minutes alarm, so 5 itself is normal. The highest WORD checks the
    // split into hours: 65535 = 1092 * 60 + 15.
    const struct {
        WORD minutes;
        const char* text;
        ARGB color;
    } cases[] = {
        {4, "0h 4m", COLOR_ALARM}, {5, "0h 5m", COLOR_NORMAL}, {0xFFFF, "1092h 15m", COLOR_NORMAL}};
    ViewerRig rig;
    SM_DEV& d = Morva(rig);
    TMainVantor& w = rig.Open();
    rig.ClickLocal(0);
    for (const auto& c : cases) {
        d.UPSShutStatus.Battime = c.minutes;
        rig.Tick();
        for (const char* name : {"LabelStandardAutonomy", "LabelDetailAutonomy"}) {
            EXPECT_EQ(Text(w, name), c.text) << name;
            EXPECT_EQ(FontColor(w, name), c.color) << name << " " << c.minutes;
        }
    }
}

TEST(UpsValues, BatteryCurrentSignOfTheBinaryFamily) {
    ViewerRig rig;
    SM_DEV& d = Morva(rig);
    TMainVantor& w = rig.Open();
    rig.ClickLocal(0);
    rig.Tick();
    EXPECT_EQ(Text(w, "LabelDetailIbat1"), "-12.3");
    // Ibat stays 123 throughout; word 298 alone turns the sign, giving minus as Morva leaves it
    // and plus once it is 1.
    SetDevWord(d, 298, 1);
    rig.Tick();
    EXPECT_EQ(Text(w, "LabelDetailIbat1"), "12.3");
}

// The estimate goes into the tick's copy only, so the agent's record keeps its 0.
TEST(UpsValues, OutputCurrentEstimateAndItsLimits) {
    const struct {
        WORD kva, load, vout;
        const char* text;
    } cases[] = {
        {10000, 50, 230, "21.7"},    // 500000 / 2300
        {0xFFFF, 50, 230, "0.0"},    // no nominal power: no estimate
        {10000, 0xFFFF, 230, "0.0"}, // no load
        {60000, 1000, 1, "6553.4"},  // far above 16 bits: the highest value, not a wrap
    };
    ViewerRig rig;
    SM_DEV& d = Morva(rig);
    TMainVantor& w = rig.Open();
    rig.ClickLocal(0);
    for (const auto& c : cases) {
        // Iout1 is put to 0 in each case, as a measured current would be shown instead of the
        // estimate. The result is in tenths: 500000 / 2300 gives 217, shown as 21.7. The last case
        // comes to 60000000 / 10 = 6000000 and is held at 65534.
        d.Iout1 = 0, d.NompowerKVA = c.kva, d.Load1 = c.load, d.Vout1 = c.vout;
        rig.Tick();
        EXPECT_EQ(Text(w, "LabelDetailIout1"), c.text) << c.kva << " " << c.load << " " << c.vout;
        EXPECT_EQ(d.Iout1, 0);
    }
}

TEST(UpsValues, StateColoursOfTheBlocksFollowTheStatusWord) {
    // Combined bits show which one wins: ST_COMM_LOST takes the colour from all four blocks
    // although ST_ON_BATTERY is set, and ST_OVERLOAD puts the output on alarm although
    // ST_ON_BYPASS is set.
    const struct {
        WORD sw;
        ARGB input, system, battery, output;
    } cases[] = {
        {0, COLOR_NORMAL, COLOR_NORMAL, COLOR_NORMAL, COLOR_NORMAL},
        {ST_ON_BATTERY | ST_LOW_BATTERY, COLOR_ALARM, COLOR_WARNING, COLOR_WARNING, COLOR_NORMAL},
        {ST_ON_BYPASS | ST_OVERLOAD, COLOR_NORMAL, COLOR_NORMAL, COLOR_NORMAL, COLOR_ALARM},
        {ST_BYPASS_FEED, COLOR_NORMAL, COLOR_NORMAL, COLOR_NORMAL, COLOR_BYPASS},
        {ST_BATTERY_BAD | ST_SENSOR_ALARM, COLOR_NORMAL, COLOR_ALARM, COLOR_ALARM, COLOR_NORMAL},
        {ST_COMM_LOST | ST_ON_BATTERY, COLOR_NO_DATA, COLOR_NO_DATA, COLOR_NO_DATA, COLOR_NO_DATA},
    };
    ViewerRig rig;
    SM_DEV& d = Morva(rig);
    TMainVantor& w = rig.Open();
    rig.ClickLocal(0);
    for (const auto& c : cases) {
        d.UPSShutStatus.StatusWord = c.sw;
        rig.Tick();
        const TUPSData& item = w.Items()[0];
        EXPECT_EQ(item.ColorInputState, c.input) << c.sw;
        EXPECT_EQ(item.ColorSystemState, c.system) << c.sw;
        EXPECT_EQ(item.ColorBatteryState, c.battery) << c.sw;
        EXPECT_EQ(item.ColorOutputState, c.output) << c.sw;
    }
}

// Keeps the chart's own order, so comparing the result also catches swapped or leftover bars.
std::vector<std::pair<QString, int>> Bars(TMainVantor& w, const char* name) {
    std::vector<std::pair<QString, int>> out;
    for (const CHART_BAR& b : w.Control<TInputChart>(name)->Bars())
        out.push_back({b.Label, b.Value});
    return out;
}

TEST(UpsValues, ChartBarsPerLayoutAndValuesReplacedInPlace) {
    using BARS = std::vector<std::pair<QString, int>>;
    ViewerRig rig;
    SM_DEV& d = Morva(rig);
    TMainVantor& w = rig.Open();
    rig.ClickLocal(0);
    rig.Tick();
    // The three-phase chart runs from phase 3 down to phase 1, while the off-line chart of the
    // same device has the first phase only.
    EXPECT_EQ(Bars(w, "ChartInput"), (BARS{{"Vin3", 233}, {"Vin2", 232}, {"Vin1", 231}}));
    EXPECT_EQ(Bars(w, "ChartInputOffLine"), (BARS{{"Vin1", 231}}));
    // The next Tick has to overwrite this bar; appending would leave more than three entries and
    // fail the comparison.
    d.Vin2 = 200;
    rig.Tick();
    EXPECT_EQ(Bars(w, "ChartInput"), (BARS{{"Vin3", 233}, {"Vin2", 200}, {"Vin1", 231}}));

    ViewerRig bypass;
    bypass.MakeAgentBlock();
    SM_DEV& b = bypass.Answering(0, 25);
    b.CommStatus = COMM_OK;
    b.Vbypass1 = 221, b.Vbypass2 = 222, b.Vbypass3 = 223;
    // This rig has taken over the instance variable and the data folder, and Open resets the
    // process-wide viewer state, so the first rig's window must not be ticked or read from here
    // on.
    TMainVantor& wb = bypass.Open();
    bypass.ClickLocal(0);
    bypass.Tick();
    EXPECT_EQ(Bars(wb, "ChartInput"), (BARS{{"Vby3", 223}, {"Vby2", 222}, {"Vby1", 221}}));
}

} // namespace
} // namespace viewer_test
