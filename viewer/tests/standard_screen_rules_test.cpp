/*
 * Checks the rules that turn a device record into what the standard screen shows: a layout, a
 * state line with its colour, and a visibility and colour for each flow block. No window is
 * opened: each test calls the rule directly and compares the result with a table of inputs and
 * expected values. The table rows for those rules stand alone, with a fresh record wherever one is
 * needed. Only the countdown keeps state between calls, so its steps run in order on one object.
 */
#include "viewer/screens/standard_screen_rules.h"

#include <gtest/gtest.h>

namespace {

// The rows rank the colours: no data over alarm, alarm over warning, warning over bypass, bypass
// over normal, whichever argument holds the stronger one. The last row passes a next colour
// outside that ranking and expects COLOR_NORMAL, even over a current alarm, so such a colour does
// not leave the current one standing.
TEST(MergeStateColor, FollowsTheSeverityOrder) {
    struct CASE {
        ARGB next, current, merged;
    } cases[] = {
        {COLOR_ALARM, COLOR_NO_DATA, COLOR_NO_DATA},  {COLOR_BYPASS, COLOR_WARNING, COLOR_WARNING},
        {COLOR_NORMAL, COLOR_ALARM, COLOR_ALARM},     {COLOR_NORMAL, COLOR_BYPASS, COLOR_BYPASS},
        {COLOR_NO_DATA, COLOR_NORMAL, COLOR_NO_DATA}, {COLOR_ALARM, COLOR_WARNING, COLOR_ALARM},
        {COLOR_WARNING, COLOR_BYPASS, COLOR_WARNING}, {COLOR_WARNING, COLOR_ALARM, COLOR_ALARM},
        {COLOR_BYPASS, COLOR_NORMAL, COLOR_BYPASS},   {0xFF123456, COLOR_ALARM, COLOR_NORMAL},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(MergeStateColor(c.next, c.current), c.merged)
            << std::hex << c.next << " into " << c.current;
}

// Text and colour are settled separately. ST_ON_BATTERY with ST_OVERLOAD keeps the battery text
// 586 but takes the alarm colour, and ST_TEMPERATURE changes the colour alone. With no status bit
// the text depends on the layout, 585 on line and 816 off line, and ST_BYPASS_FEED changes it only
// in the on-line row.
TEST(UpsStateLine, LastTrueConditionGivesTheTextAndColoursMerge) {
    struct CASE {
        WORD sw;
        SCREEN_LAYOUT layout;
        int text;
        ARGB color;
    } cases[] = {
        {0, LAYOUT_ONLINE, 585, COLOR_NORMAL},
        {0, LAYOUT_OFFLINE, 816, COLOR_NORMAL},
        {ST_COMM_LOST | ST_ON_BATTERY, LAYOUT_ONLINE, 547, COLOR_NO_DATA},
        {ST_ON_BATTERY | ST_ON_BYPASS, LAYOUT_ONLINE, 586, COLOR_WARNING},
        {ST_ON_BYPASS, LAYOUT_ONLINE_MONO, 584, COLOR_BYPASS},
        {ST_BYPASS_FEED, LAYOUT_ONLINE, 588, COLOR_NORMAL},
        {ST_BYPASS_FEED, LAYOUT_OFFLINE, 816, COLOR_NORMAL},
        {ST_BYPASS_FEED | ST_OUTPUT_OFF, LAYOUT_ONLINE, 582, COLOR_NORMAL},
        {ST_ON_BATTERY | ST_OVERLOAD, LAYOUT_ONLINE, 586, COLOR_ALARM},
        {ST_TEMPERATURE, LAYOUT_OFFLINE, 816, COLOR_ALARM},
        {ST_CHARGER_FAIL, LAYOUT_ONLINE, 585, COLOR_NORMAL},
    };
    for (const CASE& c : cases) {
        STATE_LINE line = UpsStateLine(c.sw, c.layout);
        EXPECT_EQ(line.Text, c.text) << std::hex << c.sw << " layout " << c.layout;
        EXPECT_EQ(line.Color, c.color) << std::hex << c.sw << " layout " << c.layout;
    }
}

// Types such as 8 or 14 settle the layout alone. Type 21 also needs UPSType and IOConf: '3' with
// '1' gives the mono layout, 'P' with '3' the full on-line one. Types 30 and 255 give nullopt, so
// a caller must be ready for a device without a standard layout.
TEST(ScreenLayoutFor, ByTypeAndForTheRecordFamilyByUpsKindAndPhases) {
    struct CASE {
        BYTE type;
        char upsType, ioConf;
        std::optional<SCREEN_LAYOUT> layout;
    } cases[] = {
        {8, 0, 0, LAYOUT_OFFLINE},        {14, 0, 0, LAYOUT_ONLINE},
        {24, 0, 0, LAYOUT_ONLINE},        {17, 0, 0, LAYOUT_ONLINE_MONO},
        {25, 0, 0, LAYOUT_BYPASS_OUTPUT}, {21, '1', '3', LAYOUT_OFFLINE},
        {21, '2', '1', LAYOUT_OFFLINE},   {21, '3', '1', LAYOUT_ONLINE_MONO},
        {21, 'P', '3', LAYOUT_ONLINE},    {21, 'Z', '3', LAYOUT_ONLINE_MONO},
        {30, 0, 0, std::nullopt},         {255, 0, 0, std::nullopt},
    };
    for (const CASE& c : cases) {
        SM_DEV dev{};
        dev.DeviceType = c.type;
        dev.UPSType = c.upsType;
        dev.IOConf = c.ioConf;
        // The type is cast to int because a BYTE would be streamed as a character.
        EXPECT_EQ(ScreenLayoutFor(dev), c.layout) << int(c.type) << " " << c.upsType;
    }
}

// Hidden blocks have an expected colour too. An idle bypass is hidden in the bypass colour, while
// a lost link leaves the same blocks hidden in the normal colour, hence two separate hidden
// constants.
constexpr FLOW_BLOCK SHOWN{true, COLOR_NORMAL};
constexpr FLOW_BLOCK HIDDEN{false, COLOR_NORMAL};
constexpr FLOW_BLOCK WARN{true, COLOR_WARNING};
constexpr FLOW_BLOCK BYPASS_SHOWN{true, COLOR_BYPASS};
constexpr FLOW_BLOCK BYPASS_HIDDEN{false, COLOR_BYPASS};

// On battery the mains side disappears and the path from battery to output turns to warning. On
// bypass only the inverter is hidden. A lost link overrides the rest: ST_ON_BATTERY set beside
// ST_COMM_LOST still leaves all seven blocks hidden.
TEST(OnlineFlow, BlocksPerStatusWord) {
    struct CASE {
        WORD sw;
        ONLINE_FLOW expected; // input, rectifier, battery, inverter, output, bypass, bypass in
    } cases[] = {
        {0, {SHOWN, SHOWN, SHOWN, SHOWN, SHOWN, BYPASS_HIDDEN, BYPASS_HIDDEN}},
        {ST_ON_BATTERY,
         {{false, COLOR_NORMAL},
          {false, COLOR_NORMAL},
          WARN,
          WARN,
          WARN,
          BYPASS_HIDDEN,
          BYPASS_HIDDEN}},
        {ST_ON_BYPASS,
         {SHOWN, SHOWN, SHOWN, {false, COLOR_NORMAL}, BYPASS_SHOWN, BYPASS_SHOWN, BYPASS_SHOWN}},
        {ST_BYPASS_FEED | ST_OUTPUT_OFF,
         {SHOWN, SHOWN, HIDDEN, HIDDEN, HIDDEN, BYPASS_HIDDEN, BYPASS_HIDDEN}},
        {ST_COMM_LOST | ST_ON_BATTERY, {HIDDEN, HIDDEN, HIDDEN, HIDDEN, HIDDEN, HIDDEN, HIDDEN}},
    };
    for (const CASE& c : cases) {
        SM_DEV dev{};
        dev.UPSShutStatus.StatusWord = c.sw;
        ONLINE_FLOW f = OnlineFlow(dev, LAYOUT_ONLINE);
        const ONLINE_FLOW& e = c.expected;
        // Comparing block by block lets a failure name the block, with the status word in hex
        // beside it.
        EXPECT_EQ(f.Input, e.Input) << std::hex << c.sw;
        EXPECT_EQ(f.Rectifier, e.Rectifier) << std::hex << c.sw;
        EXPECT_EQ(f.Battery, e.Battery) << std::hex << c.sw;
        EXPECT_EQ(f.Inverter, e.Inverter) << std::hex << c.sw;
        EXPECT_EQ(f.Output, e.Output) << std::hex << c.sw;
        EXPECT_EQ(f.Bypass, e.Bypass) << std::hex << c.sw;
        EXPECT_EQ(f.BypassIn, e.BypassIn) << std::hex << c.sw;
    }
}

// A phase counts as up from 41: 41, 40, 41 hides the block because one phase is short. Unlike
// LAYOUT_ONLINE, this layout keeps the bypass mains visible when ST_COMM_LOST is set, as long as
// the voltages are there.
TEST(OnlineFlow, BypassOutputLayoutShowsBypassMainsOnlyWhenAllPhasesAreUp) {
    struct CASE {
        WORD sw;
        WORD v1, v2, v3;
        bool bypassIn;
    } cases[] = {
        {0, 41, 41, 41, true},
        {0, 41, 40, 41, false},
        {0, 41, 41, VALUE_NOT_AVAILABLE, false}, // an absent value is no voltage
        {ST_COMM_LOST, 230, 230, 230, true},
        {ST_ON_BYPASS, 230, 230, 230, true}, // feeding: shown as bypass, with the outputs
    };
    for (const CASE& c : cases) {
        SM_DEV dev{};
        dev.UPSShutStatus.StatusWord = c.sw;
        dev.Vbypass1 = c.v1;
        dev.Vbypass2 = c.v2;
        dev.Vbypass3 = c.v3;
        ONLINE_FLOW f = OnlineFlow(dev, LAYOUT_BYPASS_OUTPUT);
        EXPECT_EQ(f.BypassIn.Visible, c.bypassIn) << c.v1 << " " << c.v2 << " " << c.v3;
        EXPECT_FALSE(f.Input.Visible);
        EXPECT_FALSE(f.Battery.Visible);
        // The colour is compared only for a visible block, and both checks skip ST_ON_BYPASS,
        // where the mains block is not in its normal colour.
        if (!(c.sw & ST_ON_BYPASS)) {
            EXPECT_FALSE(f.Bypass.Visible);
            if (c.bypassIn) {
                EXPECT_EQ(f.BypassIn.Color, COLOR_NORMAL);
            }
        }
    }
    // Battery and output-off do not change this layout's blocks.
    SM_DEV dev{};
    // In LAYOUT_ONLINE, ST_ON_BATTERY alone would turn the output to warning; here the output must
    // stay visible in the normal colour.
    dev.UPSShutStatus.StatusWord = ST_ON_BATTERY | ST_OUTPUT_OFF;
    ONLINE_FLOW f = OnlineFlow(dev, LAYOUT_BYPASS_OUTPUT);
    EXPECT_EQ(f.Output, SHOWN);
    EXPECT_FALSE(f.Inverter.Visible);
}

// This rule needs the status word alone, not the record. ST_OUTPUT_OFF cancels the battery path:
// battery and output fall back from warning to normal and the inverter is hidden again. The
// inverter appears only in the plain battery row, the system block only in the row without status
// bits.
TEST(OfflineFlow, BlocksPerStatusWord) {
    struct CASE {
        WORD sw;
        OFFLINE_FLOW expected; // input, rectifier, battery, inverter, output, system
    } cases[] = {
        {0, {SHOWN, SHOWN, SHOWN, HIDDEN, SHOWN, SHOWN}},
        {ST_ON_BATTERY, {HIDDEN, HIDDEN, WARN, WARN, WARN, HIDDEN}},
        {ST_ON_BATTERY | ST_OUTPUT_OFF, {HIDDEN, HIDDEN, SHOWN, HIDDEN, SHOWN, HIDDEN}},
        {ST_OUTPUT_OFF, {SHOWN, SHOWN, SHOWN, HIDDEN, SHOWN, HIDDEN}},
        {ST_COMM_LOST, {HIDDEN, HIDDEN, HIDDEN, HIDDEN, HIDDEN, HIDDEN}},
    };
    for (const CASE& c : cases) {
        OFFLINE_FLOW f = OfflineFlow(c.sw);
        const OFFLINE_FLOW& e = c.expected;
        EXPECT_EQ(f.Input, e.Input) << std::hex << c.sw;
        EXPECT_EQ(f.Rectifier, e.Rectifier) << std::hex << c.sw;
        EXPECT_EQ(f.Battery, e.Battery) << std::hex << c.sw;
        EXPECT_EQ(f.Inverter, e.Inverter) << std::hex << c.sw;
        EXPECT_EQ(f.Output, e.Output) << std::hex << c.sw;
        EXPECT_EQ(f.System, e.System) << std::hex << c.sw;
    }
}

// The first value after 0xFFFF becomes the reference for the percentage, which is cut to a whole
// number: with 300, 181 gives 60 and 61 gives 20. The later 400 would be 133 percent and is held
// at 100. The colour follows the seconds, not the percentage: warning from 180 down, alarm from 60
// down, so a fresh 120 is a full bar in the warning colour.
TEST(CountdownBars, FirstValueIsTheFullBarAndTheStyleFollowsTheSeconds) {
    TCountdownBars bars;
    struct STEP {
        WORD seconds;
        bool shown;
        int percent;
        ARGB color;
    } steps[] = {
        {0xFFFF, false, 0, COLOR_NORMAL}, {300, true, 100, COLOR_NORMAL},
        {181, true, 60, COLOR_NORMAL},    {180, true, 60, COLOR_WARNING},
        {61, true, 20, COLOR_WARNING},    {60, true, 20, COLOR_ALARM},
        {400, true, 100, COLOR_NORMAL}, // re-armed larger: the old reference, a full bar
        {0xFFFF, false, 0, COLOR_NORMAL}, {120, true, 100, COLOR_WARNING}, // a new reference
    };
    for (const STEP& s : steps) {
        TCountdownBars::VIEW view = bars.Next(s.seconds);
        EXPECT_EQ(view.Shown, s.shown) << s.seconds;
        // While the bar is hidden only Shown matters; the percentage and colour of those rows are
        // not compared.
        if (!s.shown) continue;
        EXPECT_EQ(view.Seconds, s.seconds);
        EXPECT_EQ(view.Percent, s.percent) << s.seconds;
        EXPECT_EQ(view.Color, s.color) << s.seconds;
    }
}

// A first value of 0 becomes the reference, and no share of it can be worked out. The later 30 is
// still shown, in the alarm colour because it is under 60, but its bar stays at 0 percent.
TEST(CountdownBars, ReferenceZeroGivesAnEmptyBar) {
    TCountdownBars bars;
    EXPECT_EQ(bars.Next(0).Percent, 0);
    TCountdownBars::VIEW later = bars.Next(30);
    EXPECT_TRUE(later.Shown);
    EXPECT_EQ(later.Percent, 0);
    EXPECT_EQ(later.Color, COLOR_ALARM);
}

} // namespace
