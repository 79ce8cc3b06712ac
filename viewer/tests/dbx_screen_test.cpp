/*
 * Checks the DBX screen by showing one crafted record at a time and reading back texts, fills and
 * visibility. Dbx builds a function that fills a record with eight output state characters and
 * some status bits, and ShowDevice takes it to open the window on that record. The table tests
 * build a new rig for each case, so no state passes from one to the next. Where a test edits the
 * record of an open window, a Tick must follow before the checks.
 */
#include "viewer_rig.h"

#include "common/config/device_type.h"
#include "gui/arc_gauge.h"
#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/state_colors.h"
#include "screen_checks.h"
#include "viewer/screens/input_chart.h"

#include <QLabel>

namespace viewer_test {
namespace {

constexpr std::size_t OUTPUT_STATES = 420;

// A DBX record: the eight outputs' state characters and the status bits given.
auto Dbx(const char* outputs, BITS bits = {}) {
    return [=](SM_DEV& dev) {
        std::memcpy(reinterpret_cast<char*>(&dev) + OUTPUT_STATES, outputs, 8);
        SetBits(dev, bits);
    };
}

bool Shown(TMainVantor& w, const char* name) {
    return ShownOn(w, "PanelDBX", name);
}

TEST(DbxScreen, StateLineTakesTheLastRuleThatHolds) {
    // Later rules override earlier ones. Eight outputs at '1' would give 816, but bit 417.1 turns
    // that into the warning 560, and 417.2 on top of it into the alarm 559.
    const struct {
        const char* What;
        const char* Outputs;
        BITS Bits;
        int Text;
        ARGB Color;
    } cases[] = {
        {"all outputs off", "00000000", {}, 682, COLOR_NO_DATA},
        {"all normal", "11111111", {}, 816, COLOR_NORMAL},
        {"a 2 and a 5", "12511111", {}, 684, COLOR_ALARM},
        {"a 3", "11131111", {}, 695, COLOR_WARNING},
        {"unit warning", "11111111", {{417, 1}}, 560, COLOR_WARNING},
        {"unit warning and alarm", "11111111", {{417, 1}, {417, 2}}, 559, COLOR_ALARM},
        {"input warning", "10000000", {{416, 2}}, 691, COLOR_WARNING},
        {"input alarm 416.1", "11111111", {{416, 1}}, 817, COLOR_ALARM},
        {"a 6", "61111111", {{416, 0}}, 681, COLOR_ALARM},
    };
    for (const auto& c : cases) {
        ViewerRig rig;
        TMainVantor& w = rig.ShowDevice(DEVTYPE_DBX, Dbx(c.Outputs, c.Bits));
        ASSERT_EQ(w.Page(), PAGE_DBX) << c.What;
        EXPECT_EQ(Text(w, "LabelStandardState"), UiText(c.Text)) << c.What;
        EXPECT_EQ(LabelColor(w, "LabelStandardState"), c.Color) << c.What;
        // The alarm line stays empty in each case, even when the state line reports an alarm.
        EXPECT_EQ(Text(w, "LabelStandardAlarm"), "") << c.What;
    }
}

TEST(DbxScreen, OutputsBusBarCornersAndBlocks) {
    // The bus bar is rounded at the bottom only when one group of outputs is in use: 5-8 alone
    // rounds the left corner and 1-4 alone the right. With both or neither it has no rounded
    // corner.
    const struct {
        const char* What;
        const char* Outputs;
        unsigned Corners;
        ARGB Bus;
    } cases[] = {
        {"all off", "00000000", 0, COLOR_NO_DATA},
        {"outputs 5-8 only", "00001111", FlowBlock::BOTTOM_LEFT, COLOR_NORMAL},
        {"outputs 1-4 only", "11110000", FlowBlock::BOTTOM_RIGHT, COLOR_NORMAL},
        {"both sides", "10000001", 0, COLOR_NORMAL},
    };
    for (const auto& c : cases) {
        ViewerRig rig;
        TMainVantor& w = rig.ShowDevice(DEVTYPE_DBX, Dbx(c.Outputs));
        auto* bus = w.Control<FlowBlock>("RectangleDbxToOutput");
        EXPECT_EQ(bus->RoundedCorners(), c.Corners) << c.What;
        EXPECT_EQ(bus->Color().rgba(), c.Bus) << c.What;
        for (int k = 1; k <= 8; ++k) {
            QByteArray n = QByteArray::number(k);
            bool on = c.Outputs[k - 1] != '0';
            EXPECT_EQ(Shown(w, "RectangleToOutput" + n), on) << c.What << " " << k;
            EXPECT_EQ(Shown(w, "RectangleOutput" + n + "Up"), on) << c.What << " " << k;
            EXPECT_EQ(Shown(w, "LabelCurrentOut" + n), on) << c.What << " " << k;
            // The lower block and the outline stay on screen for an output that is off and only
            // change colour, unlike the parts above, which disappear.
            EXPECT_EQ(Fill(w, "RectangleOutput" + n + "Down"), on ? COLOR_NORMAL : COLOR_NO_DATA);
            EXPECT_EQ(Fill(w, "PathDBXOutput" + n), on ? COLOR_NORMAL : COLOR_NO_DATA) << c.What;
        }
    }
    ViewerRig rig;
    // Output 2 has '2' and must be a warning, while outputs 4 and 5 have '5' and '6' and must be
    // alarms. Bit 416.3 colours the input and 417.1 the system.
    TMainVantor& w = rig.ShowDevice(DEVTYPE_DBX, Dbx("12356111", {{416, 3}, {417, 1}}));
    EXPECT_EQ(Fill(w, "PathDBXOutput2"), COLOR_WARNING);
    EXPECT_EQ(Fill(w, "PathDBXOutput4"), COLOR_ALARM);
    EXPECT_EQ(Fill(w, "PathDBXOutput5"), COLOR_ALARM);
    EXPECT_EQ(Fill(w, "PathDBXInput"), COLOR_WARNING);
    EXPECT_EQ(Fill(w, "PathDBXSystem"), COLOR_WARNING);
    // A character outside '0'-'6' keeps the output's colour but shows its feeder and current.
    rig.Dev(0).Raw398[OUTPUT_STATES + 1 - 398] = '9';
    // Bit 417.1 is still set from the start, so this also shows that the sensor alarm outranks the
    // unit's warning.
    rig.Dev(0).UPSShutStatus.StatusWord = ST_SENSOR_ALARM;
    rig.Tick();
    EXPECT_EQ(Fill(w, "PathDBXOutput2"), COLOR_WARNING);
    EXPECT_TRUE(Shown(w, "RectangleToOutput2"));
    EXPECT_TRUE(Shown(w, "LabelCurrentOut2"));
    EXPECT_EQ(Fill(w, "PathDBXSystem"), COLOR_ALARM);
}

TEST(DbxScreen, TemperatureGaugeCardAndCurrents) {
    // The values sit on both sides of each limit: 99 is normal, 100 to 125 a warning and 126 an
    // alarm. The arc is full at 100 and must not go past 360 above it.
    const struct {
        WORD T;
        int Angle;
        ARGB Color;
    } cases[] = {{99, 358, COLOR_NORMAL},
                 {100, 360, COLOR_WARNING},
                 {125, 360, COLOR_WARNING},
                 {126, 360, COLOR_ALARM}};
    // The current words are not evenly spaced, as there are gaps after the third and the sixth, so
    // each offset is listed.
    const std::size_t currents[] = {270, 272, 274, 282, 284, 286, 294, 296};
    for (const auto& c : cases) {
        ViewerRig rig;
        TMainVantor& w = rig.ShowDevice(DEVTYPE_DBX, [&](SM_DEV& dev) {
            Dbx("11111111")(dev);
            dev.Temperature = c.T;
            dev.Vin1 = 229, dev.Fin = 501, dev.Iin1 = 120;
            // Currents are in tenths, and each output gets its own value so that swapped labels
            // would be noticed: k = 4 stores 43 and must show "4.3".
            for (std::size_t k = 0; k < 8; ++k) SetDevWord(dev, currents[k], WORD(10 * k + 3));
        });
        auto* pie = w.Control<ArcGauge>("PieDBXTSystemValue");
        EXPECT_EQ(pie->EndAngle(), c.Angle) << c.T;
        EXPECT_EQ(pie->Color().rgba(), c.Color) << c.T;
        EXPECT_EQ(Text(w, "LabelDBXTSystemValue"), QString::number(c.T));
        EXPECT_EQ(w.Control<TInputChart>("ChartDBX")->Bars(),
                  (std::vector<CHART_BAR>{{"Vin1", 229}}));
        EXPECT_EQ(Text(w, "LabelDBXVin1Value"), "229");
        EXPECT_EQ(Text(w, "LabelDBXFinValue"), "50.1");
        // The stored 120 is 12.0, and the label drops the trailing zero, whereas the frequency 501
        // keeps its decimal as "50.1".
        EXPECT_EQ(Text(w, "LabelDBXIin1Value"), "12");
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(Text(w, qPrintable(QString("LabelCurrentOut%1").arg(k + 1))),
                      QString("%1.3").arg(k));
    }
}

TEST(DbxScreen, InputCardFlipsAndTheUnitOpensTheSystemScreen) {
    ViewerRig rig;
    TMainVantor& w = rig.ShowDevice(DEVTYPE_DBX, Dbx("11250000", {{417, 1}}));
    EXPECT_TRUE(Shown(w, "Layer3DDBXGraph"));
    EXPECT_FALSE(Shown(w, "Layer3DDBXDetail"));
    KeepScreenShot(&w, "dbx_screen");
    // The graph and the detail are two faces of one card, so after the click exactly one of them
    // may be shown.
    rig.Click("ImageDBXInput");
    EXPECT_TRUE(Shown(w, "Layer3DDBXDetail"));
    EXPECT_FALSE(Shown(w, "Layer3DDBXGraph"));
    rig.Click("ImageDBXSystem");
    EXPECT_EQ(w.Page(), PAGE_SYSTEM);
    EXPECT_FALSE(w.Control("PanelDBX")->isVisible());
}

} // namespace
} // namespace viewer_test
