/*
 * Holds the places of the controls on the command page, the two log pages and the system screen as
 * constant tables, one row per control: name, kind, parent, x, y, width, height and, where needed,
 * two further values. Macros expand the repeated groups into several rows each, and three
 * functions hand the tables out as spans. Coordinates count from the parent's corner, and a parent
 * that a table itself defines stands in an earlier row than its children. Names are the keys by
 * which calls such as Control("PanelSystemTabParallel") find a control, so a renamed row still
 * compiles but is no longer found.
 */
#include "viewer/page_layouts.h"

namespace {

using K = CONTROL_KIND;

// One command: its panel, its label, the track and the slide button on it.
#define COMMAND(PANEL, LABEL, TRACK, BUTTON, Y)                                                    \
    {PANEL, K::Panel, "PanelCommandToDevice", 60, Y, 680, 72, 0, true},                            \
        {TRACK, K::Block, PANEL, 20, 10, 150, 52},                                                 \
        {BUTTON, K::Picture, PANEL, SLIDE_REST_X, 15, 42, 42}, {                                   \
        LABEL, K::Label, PANEL, 200, 0, 300, 72, 18                                                \
    }

// Each command takes 84 of the height, a panel of 72 and a gap of 12, so Y runs 100, 184, 268 up
// to 520, and a command put in between shifts those below it. The button has to stay on its track
// for the whole slide: it rests at SLIDE_REST_X = 27, moves by SLIDE_DISTANCE = 80 to 107 and is
// 42 wide, so it ends at 149, inside the track's 20 to 170. The reboot panel also holds a spin
// box, which starts at 590 where its caption ends (420 + 170).
constexpr LAYOUT_ROW COMMAND_PAGE[] = {
    {"ComboBoxCommandToDevice", K::Combo, "PanelCommandToDevice", 60, 30, 420, 36},
    {"ImageReturnCommandToDevice", K::Picture, "PanelCommandToDevice", 700, 16, 64, 64},
    COMMAND("PanelShutdownDevice", "LabelShutdownDevice", "RectangleShutdownDevice",
            "ImageButtonShutdownDevice", 100),
    COMMAND("PanelRebootDevice", "LabelRebootDevice", "RectangleRebootDevice",
            "ImageButtonRebootDevice", 184),
    {"LabelSpinBoxReboot", K::Label, "PanelRebootDevice", 420, 0, 170, 72, 14},
    {"SpinBoxReboot", K::SpinBox, "PanelRebootDevice", 590, 18, 80, 36},
    COMMAND("PanelTestBattery", "LabelTestBattery", "RectangleTestBattery",
            "ImageButtonTestBattery", 268),
    COMMAND("PanelCancelCommand", "LabelCancelCommand", "RectangleCancelCommand",
            "ImageButtonCancelCommand", 352),
    COMMAND("PanelOnBypass", "LabelOnBypass", "RectangleOnBypass", "ImageButtonOnBypass", 436),
    COMMAND("PanelOnInverter", "LabelOnInverter", "RectangleOnInverter", "ImageButtonOnInverter",
            520),
};
#undef COMMAND

// Both pages share one arrangement, so the table and the buttons stand in the same places on
// either. The four pictures are 64 wide and step by 76 from 488; the last ends at 716 + 64 = 780,
// flush with the table's right edge at 20 + 760. The data log's title is narrower than the event
// log's, 150 against 300, because the device choice begins at 180.
constexpr LAYOUT_ROW LOG_PAGES[] = {
    {"LabelEventlog", K::Label, "PanelEventlog", 20, 16, 300, 40, 22},
    {"StringGridEventlog", K::Grid, "PanelEventlog", 20, 90, 760, 560},
    {"ImageClearEventlog", K::Picture, "PanelEventlog", 488, 16, 64, 64},
    {"ImageExportEventlog", K::Picture, "PanelEventlog", 564, 16, 64, 64},
    {"ImagePrintEventlog", K::Picture, "PanelEventlog", 640, 16, 64, 64},
    {"ImageReturnEventlog", K::Picture, "PanelEventlog", 716, 16, 64, 64},
    {"LabelDatalog", K::Label, "PanelDatalog", 20, 16, 150, 40, 22},
    {"ComboBoxSelectedDevice", K::Combo, "PanelDatalog", 180, 20, 290, 36},
    {"StringGridDatalog", K::Grid, "PanelDatalog", 20, 90, 760, 560, 0, true},
    {"ImageCancelDatalog", K::Picture, "PanelDatalog", 488, 16, 64, 64},
    {"ImageExportDatalog", K::Picture, "PanelDatalog", 564, 16, 64, 64},
    {"ImagePrintDatalog", K::Picture, "PanelDatalog", 640, 16, 64, 64},
    {"ImageReturnDatalog", K::Picture, "PanelDatalog", 716, 16, 64, 64},
};

// One sensor's panel on its page (slot 0-2 from the left): name, kind, the temperature gauge,
// and in one place the humidity gauge or the input and output switches.
#define SENSOR_GAUGE(N, Q, page)                                                                   \
    {"PanelSensor" #N Q, K::Panel, "PanelSensor" #N, 12, page, 221, 150},                          \
        {"PieSensor" #N Q "Value", K::Gauge, "PanelSensor" #N Q, 63, 10, 94, 94}, {                \
        "LabelSensor" #N Q "Value", K::Label, "PieSensor" #N Q "Value", 0, 30, 94, 34, 18          \
    }
// Adjacent literals join into the control's name: N = 1 and Q = "Input" give
// "LabelSensor1InputOpen". One block is 56 high, a caption of 24 and from y + 26 a line of 30, so
// the blocks at 10 and 80 end at 66 and 136, inside the panel's 150.
#define SENSOR_SWITCH(N, Q, y)                                                                     \
    {"LabelSensor" #N Q, K::Label, "PanelSensor" #N "InOut", 0, y, 221, 24, 14},                   \
        {"LabelSensor" #N Q "Open", K::Label, "PanelSensor" #N "InOut", 0, y + 26, 70, 30, 14},    \
        {"SwitchSensor" #N Q, K::Switch, "PanelSensor" #N "InOut", 80, y + 26, 60, 30}, {          \
        "LabelSensor" #N Q "Close", K::Label, "PanelSensor" #N "InOut", 150, y + 26, 71, 30, 14    \
    }
// N has to be a bare digit, because # puts the argument's own spelling into the name. Slots step
// by 260: slot 2 starts at 20 + 2 * 260 = 540 and ends at 785 of the page's 800. The temperature
// panel fills 72 to 222; the "Hum" and "InOut" panels both fill 230 to 380, so showing both would
// lay one over the other.
#define SENSOR(N, page, slot)                                                                      \
    {"PanelSensor" #N, K::Panel, page, 20 + (slot)*260, 10, 245, 400},                             \
        {"LabelSensor" #N "Name", K::Label, "PanelSensor" #N, 12, 8, 221, 30, 18},                 \
        {"LabelSensor" #N "Type", K::Label, "PanelSensor" #N, 12, 40, 221, 24, 14},                \
        SENSOR_GAUGE(N, "Temp", 72), SENSOR_GAUGE(N, "Hum", 230),                                  \
        {"PanelSensor" #N "InOut", K::Panel, "PanelSensor" #N, 12, 230, 221, 150},                 \
        SENSOR_SWITCH(N, "Input", 10), SENSOR_SWITCH(N, "Output", 80)
// The picture fills the whole tab and the label lies within it, from 62 to 168 of 170. Tabs at 20,
// 195 and 370 leave gaps of 5.
#define SYSTEM_TAB(panel, image, label, x)                                                         \
    {panel, K::Panel, "PanelSystem", x, 10, 170, 60}, {image, K::Picture, panel, 0, 0, 170, 60}, { \
        label, K::Label, panel, 62, 15, 106, 30, 13                                                \
    }
// A group member's line: its state picture and its name.
#define MEMBER(N, x, y)                                                                            \
    {"PanelUpsParallel" #N, K::Panel, "PanelSystemParallel", x, y, 230, 34},                       \
        {"ImageUpsParallel" #N "State", K::Label, "PanelUpsParallel" #N, 4, 6, 21, 21}, {          \
        "LabelUpsParallel" #N, K::Label, "PanelUpsParallel" #N, 32, 0, 196, 34, 16                 \
    }
// A gauge of the group page in its panel with its caption below.
#define GROUP_GAUGE(panel, pie, label, caption, x)                                                 \
    {panel, K::Panel, "PanelSystemParallel", x, 236, 110, 110},                                    \
        {pie, K::Gauge, panel, 8, 8, 94, 94}, {label, K::Label, pie, 0, 30, 94, 34, 18}, {         \
        caption, K::Label, "PanelSystemParallel", x, 346, 110, 26, 14                              \
    }

// The three pages share one rectangle below the tabs, so one is meant to be seen at a time. On the
// group page the members form two columns of four, stepping by 36 for lines of 34. The gauges
// start at y 236 and are 110 high, so their captions follow at 346; the autonomy panel, 60 high at
// 261, has the same middle line, 291, and its caption keeps to the same row.
constexpr LAYOUT_ROW SYSTEM_SCREEN[] = {
    SYSTEM_TAB("PanelSystemTabSensor", "ImageSystemSensor", "LabelSystemSensor", 20),
    SYSTEM_TAB("PanelSystemTabSensorPlus", "ImageSystemSensorPlus", "LabelSystemSensorPlus", 195),
    SYSTEM_TAB("PanelSystemTabParallel", "ImageSystemParallel", "LabelSystemParallel", 370),
    {"PanelSystemSensor", K::Panel, "PanelSystem", 0, 80, 800, 421, 0, true},
    {"PanelSystemSensorPlus", K::Panel, "PanelSystem", 0, 80, 800, 421, 0, true},
    {"PanelSystemParallel", K::Panel, "PanelSystem", 0, 80, 800, 421, 0, true},
    SENSOR(1, "PanelSystemSensor", 0),
    SENSOR(2, "PanelSystemSensor", 1),
    SENSOR(3, "PanelSystemSensor", 2),
    SENSOR(4, "PanelSystemSensorPlus", 0),
    SENSOR(5, "PanelSystemSensorPlus", 1),
    SENSOR(6, "PanelSystemSensorPlus", 2),
    {"LabelParallelInfo", K::Label, "PanelSystemParallel", 20, 6, 300, 34, 20},
    {"LabelParallelGroup", K::Label, "PanelSystemParallel", 20, 44, 110, 30, 16},
    {"LabelParallelGroupName", K::Label, "PanelSystemParallel", 130, 44, 400, 30, 16},
    MEMBER(1, 20, 82),
    MEMBER(2, 20, 118),
    MEMBER(3, 20, 154),
    MEMBER(4, 20, 190),
    MEMBER(5, 260, 82),
    MEMBER(6, 260, 118),
    MEMBER(7, 260, 154),
    MEMBER(8, 260, 190),
    GROUP_GAUGE("PanelParallelBattCharge", "PieParallelBattChargeValue",
                "LabelParallelBattChargeValue", "LabelParallelBattCharge", 20),
    {"PanelParallelAutonomy", K::Panel, "PanelSystemParallel", 140, 261, 150, 60},
    {"LabelParallelAutonomy", K::Label, "PanelParallelAutonomy", 0, 0, 150, 60, 30},
    {"LabelParallelAutonomyCaption", K::Label, "PanelSystemParallel", 140, 346, 150, 26, 14},
    GROUP_GAUGE("PanelParallelLoad1", "PieParallelLoad1Value", "LabelParallelLoad1Value",
                "LabelParallelLoad1", 320),
    GROUP_GAUGE("PanelParallelLoad2", "PieParallelLoad2Value", "LabelParallelLoad2Value",
                "LabelParallelLoad2", 440),
    GROUP_GAUGE("PanelParallelLoad3", "PieParallelLoad3Value", "LabelParallelLoad3Value",
                "LabelParallelLoad3", 560),
    {"SwitchRedundancy", K::Switch, "PanelSystemParallel", 320, 380, 160, 30},
};
#undef GROUP_GAUGE
#undef MEMBER
#undef SYSTEM_TAB
#undef SENSOR
#undef SENSOR_SWITCH
#undef SENSOR_GAUGE

} // namespace

// The span refers to the table itself, which lives as long as the program, so callers may keep it.
std::span<const LAYOUT_ROW> CommandPageLayout() {
    return COMMAND_PAGE;
}
// One span covers both log pages; the parent name in a row tells which page it belongs to.
std::span<const LAYOUT_ROW> LogPagesLayout() {
    return LOG_PAGES;
}
// The length comes from the array, so an added row needs no count changed.
std::span<const LAYOUT_ROW> SystemScreenLayout() {
    return SYSTEM_SCREEN;
}
