/*
 * Holds the fixed geometry of the window's controls as constant rows and hands each table out as a
 * read-only span. Names tie the tables together: a row names its parent, which may stand in an
 * earlier table, so the start page has to be built before the device page, and the device page
 * before the screens that fill its layers. Macros write the groups that repeat and form some
 * control names by joining string literals. viewer/item_bindings.cpp looks controls up by these
 * names, so a row renamed here alone stops receiving its values.
 */
#include "viewer/layout_table.h"

namespace {

using K = CONTROL_KIND;

// Rows are positional, with font size and hidden flag last, so a new LAYOUT_ROW field belongs at
// the end. The banner spans the client width of 1094, and its height of 42 plus the 668 of the
// areas below makes CLIENT_HEIGHT, 710; changing it means moving PanelMainListView and
// PanelMainScreen, which both start at y 42. The picture fills the banner and precedes the labels
// because a later Qt sibling is drawn over an earlier one.
constexpr LAYOUT_ROW BANNER[] = {
    {"Panel1", K::Panel, nullptr, 0, 0, 1094, 42},
    {"ImageLogoBanner", K::Picture, "Panel1", 0, 0, 1094, 42},
    {"LabelTitle", K::Label, "Panel1", 56, 0, 600, 42, 20},
    {"LabelVersion", K::Label, "Panel1", 904, 0, 176, 42, 14},
};

// At start the local part leaves room for just the remote header: 641 + 27 = 668, the column's
// height, and the local list gets 641 - 27 = 614. ListViewRemote already has its full height of
// 350 although its expander is 27 high, so it lies below the expander's edge and is clipped, as Qt
// children are, until the expander grows. With both parts open the sum is 289 + 27 + 350 = 666,
// which still fits; keep it within 668 when changing one of these constants.
constexpr LAYOUT_ROW LISTS[] = {
    {"PanelMainListView", K::Panel, nullptr, 0, 42, 294, 668},
    {"MultiViewList", K::Panel, "PanelMainListView", 0, 0, 294, 668},
    {"ExpanderLocal", K::Expander, "MultiViewList", 0, 0, 294, LOCAL_LIST_HEIGHT},
    {"ListViewLocal", K::List, "ExpanderLocal", 0, EXPANDER_HEADER, 294,
     LOCAL_LIST_HEIGHT - EXPANDER_HEADER},
    {"ExpanderRemote", K::Expander, "MultiViewList", 0, LOCAL_LIST_HEIGHT, 294, EXPANDER_HEADER},
    {"ListViewRemote", K::List, "ExpanderRemote", 0, EXPANDER_HEADER, 294, REMOTE_LIST_HEIGHT},
};

// PanelMainScreen takes what the list column leaves, 1094 - 294 = 800, and is the parent of the
// later pages too. The command bar is parked at 773, so little more than its 25 pixel handle
// shows; at 475 it fits exactly, as 475 + 325 = 800. The buttons are 72 apart, and the fifth, at
// 296, lies almost wholly outside the 300 wide Rectangle2. The wide position, 403, is one such
// step further left. Both dialogs start hidden and are centred: 250 + 300 + 250 = 800 and 234 +
// 200 + 234 = 668.
constexpr LAYOUT_ROW START_PAGE[] = {
    {"PanelMainScreen", K::Panel, nullptr, 294, 42, 800, 668},
    {"PanelNoSelect", K::Panel, "PanelMainScreen", 0, 0, 800, 668},
    {"ImageLogo", K::Picture, "PanelNoSelect", 0, 0, 800, 668},
    {"PanelCommandNoSelect", K::Panel, "PanelNoSelect", BAR_CLOSED_X, 0, 325, 89},
    {"ImageNavDrawerNoSelect", K::Picture, "PanelCommandNoSelect", 0, 0, 25, 89},
    {"Rectangle2", K::Panel, "PanelCommandNoSelect", 25, 0, 300, 89},
    {"ImageBrowseNoSelect", K::Picture, "Rectangle2", 8, 12, 64, 64},
    {"ImageDirectIpNoSelect", K::Picture, "Rectangle2", 80, 12, 64, 64},
    {"ImageEventlogNoSelect", K::Picture, "Rectangle2", 152, 12, 64, 64},
    {"ImageDatalogNoSelect", K::Picture, "Rectangle2", 224, 12, 64, 64},
    {"ImageSelectNetwork", K::Picture, "Rectangle2", 296, 12, 64, 64},
    {"PanelInsertUDPPassword", K::Panel, "PanelNoSelect", 250, 259, 300, 150, 0, true},
    {"LabelInsertUDPPassword", K::Label, "PanelInsertUDPPassword", 20, 10, 260, 30, 16},
    {"PanelInsertIpAddress", K::Panel, "PanelNoSelect", 250, 234, 300, 200, 0, true},
    {"LabelInsertIpAddress", K::Label, "PanelInsertIpAddress", 20, 10, 260, 30, 16},
    {"LabelInsertIpDevice", K::Label, "PanelInsertIpAddress", 20, 90, 260, 30, 16},
};

// Three strips fill the page: 89 for the state, 501 for the content and 78 for the alarms,
// together 668. The content panels share one rectangle and all but PanelStandardOnLine start
// hidden, so switching screens means hiding one and showing another. PanelCommand at 773 shows
// just its 27 pixel handle and at 332 all 468 pixels; PanelStandardState is 773 wide to leave the
// handle free. ListBoxStandardAlarm ends at 390 + 200 = 590, on the alarm strip's top edge. Rows
// hidden without a font size of their own still need the 0 before true.
constexpr LAYOUT_ROW DEVICE_PAGE[] = {
    {"PanelUps", K::Panel, "PanelMainScreen", 0, 0, 800, 668, 0, true},
    {"PanelState", K::Panel, "PanelUps", 0, 0, 800, 89},
    {"PanelStandardState", K::Panel, "PanelState", 0, 0, 773, 89},
    {"LabelStandardState", K::Label, "PanelStandardState", 20, 6, 740, 46, 28},
    {"LabelStandardAlarm", K::Label, "PanelStandardState", 20, 52, 740, 30, 18},
    {"PanelCommand", K::Panel, "PanelState", BAR_CLOSED_X, 0, 468, 89},
    {"ImageNavigationDraw", K::Picture, "PanelCommand", 0, 0, 27, 89},
    {"ImageEventLog", K::Picture, "PanelCommand", 40, 12, 64, 64},
    {"ImageDataLog", K::Picture, "PanelCommand", 112, 12, 64, 64},
    {"ImageCommand", K::Picture, "PanelCommand", 184, 12, 64, 64},
    {"ImageSetup", K::Picture, "PanelCommand", 256, 12, 64, 64},
    {"ImageBrowse", K::Picture, "PanelCommand", 328, 12, 64, 64},
    {"ImageDirectIP", K::Picture, "PanelCommand", 400, 12, 64, 64},
    {"PanelStandardOnLine", K::Panel, "PanelUps", 0, 89, 800, 501},
    {"PanelStandardOffLine", K::Panel, "PanelUps", 0, 89, 800, 501, 0, true},
    {"PanelDetail", K::Panel, "PanelUps", 0, 89, 800, 501, 0, true},
    {"PanelInfo", K::Panel, "PanelUps", 0, 89, 800, 501, 0, true},
    {"PanelCBX", K::Panel, "PanelUps", 0, 89, 800, 501, 0, true},
    {"PanelSystem", K::Panel, "PanelUps", 0, 89, 800, 501, 0, true},
    {"PanelSTS", K::Panel, "PanelUps", 0, 89, 800, 501, 0, true},
    {"PanelDBX", K::Panel, "PanelUps", 0, 89, 800, 501, 0, true},
    {"PanelAlarm", K::Panel, "PanelUps", 0, 590, 800, 78},
    {"PanelStandardAlarm", K::Panel, "PanelAlarm", 0, 0, 800, 78},
    {"ImageStandardAlarm", K::Picture, "PanelStandardAlarm", 14, 7, 64, 64},
    {"RectStandardNumberAlarm", K::Block, "PanelStandardAlarm", 58, 4, 26, 26, 0, true},
    {"LabelStandardNumberAlarm", K::Label, "RectStandardNumberAlarm", 0, 0, 26, 26, 14},
    {"LabelAlarmDesc1", K::Label, "PanelStandardAlarm", 92, 8, 400, 30, 18},
    {"LabelAlarmDesc2", K::Label, "PanelStandardAlarm", 92, 40, 400, 30, 14},
    {"PanelCBXAlarm", K::Panel, "PanelAlarm", 0, 0, 800, 78, 0, true},
    {"PanelCBXState", K::Panel, "PanelState", 386, 0, 387, 89, 0, true},
    {"ListBoxStandardAlarm", K::ListBox, "PanelUps", 400, 390, 390, 200, 14, true},
    {"LabelSelected", K::Label, "PanelUps", 0, 0, 40, 20, 0, true},
};

// One square of a diagram: a block coloured by state behind an 84 x 84 picture.
#define SQUARE(panel, path, image, parent, x, y)                                                   \
    {panel, K::Panel, parent, x, y, 104, 104}, {path, K::Block, panel, 0, 0, 104, 104}, {          \
        image, K::Picture, panel, 10, 10, 84, 84                                                   \
    }

// The input card stacks two layers and a countdown on one 257 x 230 area, with the detail layer
// visible first; the two switch pictures share a spot, so the button stays put when the layers
// change. LabelChartVin1Mono lies exactly on LabelChartVin2, so show one or the other. In the
// diagram each segment starts where its neighbour ends: 404 + 38 = 442, 442 + 38 = 480, the system
// square to 584, then 622 and 660. The segments lie at y 217 to 227, centred on squares spanning
// 170 to 274. Move a square and its segments must follow.
constexpr LAYOUT_ROW STANDARD_ONLINE[] = {
    {"Viewport3DInput", K::Panel, "PanelStandardOnLine", 20, 20, 257, 230},
    {"Layer3DInputDetail", K::Panel, "Viewport3DInput", 0, 0, 257, 230},
    {"LabelValueVin1", K::Label, "Layer3DInputDetail", 20, 50, 180, 44, 30},
    {"LabelValueVin2", K::Label, "Layer3DInputDetail", 20, 105, 180, 44, 30},
    {"LabelValueVin3", K::Label, "Layer3DInputDetail", 20, 160, 180, 44, 30},
    {"LabelVin1", K::Label, "Layer3DInputDetail", 150, 50, 50, 44, 18},
    {"LabelVin2", K::Label, "Layer3DInputDetail", 150, 105, 50, 44, 18},
    {"LabelVin3", K::Label, "Layer3DInputDetail", 150, 160, 50, 44, 18},
    {"ImageStandardGraphOnLine", K::Picture, "Layer3DInputDetail", 213, 8, 36, 36},
    {"Layer3DInputGraph", K::Panel, "Viewport3DInput", 0, 0, 257, 230, 0, true},
    {"ChartInput", K::Chart, "Layer3DInputGraph", 80, 50, 167, 170},
    // Bar labels, top bar first (the last bar added is drawn on top).
    {"LabelChartVin3", K::Label, "Layer3DInputGraph", 8, 62, 72, 40, 14},
    {"LabelChartVin2", K::Label, "Layer3DInputGraph", 8, 112, 72, 40, 14},
    {"LabelChartVin1", K::Label, "Layer3DInputGraph", 8, 162, 72, 40, 14},
    {"LabelChartVin1Mono", K::Label, "Layer3DInputGraph", 8, 112, 72, 40, 14, true},
    {"ImageStandardDetailOnLine", K::Picture, "Layer3DInputGraph", 213, 8, 36, 36},
    {"PanelCountdown", K::Panel, "PanelStandardOnLine", 20, 20, 257, 230, 0, true},
    {"LabelCountdown", K::Label, "PanelCountdown", 0, 40, 257, 90, 56},
    {"ProgressBarCountdown", K::Bar, "PanelCountdown", 20, 160, 217, 24},
    {"PieTSystemValue", K::Gauge, "PanelStandardOnLine", 20, 270, 85, 85},
    {"LabelTSystemValue", K::Label, "PieTSystemValue", 0, 28, 85, 30, 18},
    {"LabelTempSystem", K::Label, "PanelStandardOnLine", 10, 358, 105, 22, 12},
    {"PieStandardValueBattCharge", K::Gauge, "PanelStandardOnLine", 110, 270, 85, 85},
    {"LabelStandardBattCharge", K::Label, "PieStandardValueBattCharge", 0, 28, 85, 30, 18},
    {"LabelStandardAutonomy", K::Label, "PanelStandardOnLine", 200, 298, 80, 30, 18},
    {"PieStandardValueLoad1", K::Gauge, "PanelStandardOnLine", 20, 390, 85, 85},
    {"LabelStandardLoad1", K::Label, "PieStandardValueLoad1", 0, 28, 85, 30, 18},
    {"PieStandardValueLoad2", K::Gauge, "PanelStandardOnLine", 110, 390, 85, 85},
    {"LabelStandardLoad2", K::Label, "PieStandardValueLoad2", 0, 28, 85, 30, 18},
    {"PieStandardValueLoad3", K::Gauge, "PanelStandardOnLine", 200, 390, 85, 85},
    {"LabelStandardLoad3", K::Label, "PieStandardValueLoad3", 0, 28, 85, 30, 18},
    // The diagram: input and bypass sources on the left, the UPS in the middle, the battery
    // below it and the load on the right.
    {"RectangleBypassIn", K::Block, "PanelStandardOnLine", 404, 67, 170, 10},
    {"RectangleBypassOut1", K::Block, "PanelStandardOnLine", 574, 67, 48, 10},
    {"RectangleBypassOut2", K::Block, "PanelStandardOnLine", 612, 67, 10, 160},
    {"RectangleBypassOut3", K::Block, "PanelStandardOnLine", 612, 217, 10, 10},
    {"RectangleInput", K::Block, "PanelStandardOnLine", 404, 217, 38, 10},
    {"RectangleRadd", K::Block, "PanelStandardOnLine", 442, 217, 38, 10},
    {"RectangleInverter", K::Block, "PanelStandardOnLine", 584, 217, 38, 10},
    {"RectangleOutput", K::Block, "PanelStandardOnLine", 622, 217, 38, 10},
    {"RectangleBattery", K::Block, "PanelStandardOnLine", 527, 274, 10, 86},
    SQUARE("PanelStandardBypass", "PathStandardBypass", "ImageStandardBypass",
           "PanelStandardOnLine", 300, 20),
    SQUARE("PanelStandardInput", "PathStandardInput", "ImageStandardInput", "PanelStandardOnLine",
           300, 170),
    SQUARE("PanelStandardSystem", "PathStandardSystem", "ImageStandardSystem",
           "PanelStandardOnLine", 480, 170),
    SQUARE("PanelStandardBattery", "PathStandardBattery", "ImageStandardBattery",
           "PanelStandardOnLine", 480, 360),
    SQUARE("PanelStandardOutput", "PathStandardOutput", "ImageStandardOutput",
           "PanelStandardOnLine", 660, 170),
    {"LabelStandardSystem", K::Label, "PanelStandardOnLine", 470, 144, 124, 24, 14},
};

// Repeats the on-line geometry under names of its own, which the lookup by name depends on, with
// one input value, one load and no bypass square. RectangleSystemOffLine runs from 440 to 624,
// straight across the system square at 480 to 584; it comes before that square so that the square
// covers its middle. The lower path leaves the main line at x 430, goes down to y 417, enters the
// battery square at 480, leaves it at 584 and climbs back at x 624. Its level parts, y 407 to 417,
// are centred on the battery square, 360 to 464.
constexpr LAYOUT_ROW STANDARD_OFFLINE[] = {
    {"Viewport3DInputOffLine", K::Panel, "PanelStandardOffLine", 20, 20, 257, 230},
    {"Layer3DInputDetailOffLine", K::Panel, "Viewport3DInputOffLine", 0, 0, 257, 230},
    {"LabelValueVin1OffLine", K::Label, "Layer3DInputDetailOffLine", 20, 100, 180, 44, 30},
    {"ImageStandardGraphOffLine", K::Picture, "Layer3DInputDetailOffLine", 213, 8, 36, 36},
    {"Layer3DInputGraphOffLine", K::Panel, "Viewport3DInputOffLine", 0, 0, 257, 230, 0, true},
    {"ChartInputOffLine", K::Chart, "Layer3DInputGraphOffLine", 80, 50, 167, 170},
    {"LabelChartVin1OffLine", K::Label, "Layer3DInputGraphOffLine", 8, 112, 72, 40, 14},
    {"ImageStandardDetailOffLine", K::Picture, "Layer3DInputGraphOffLine", 213, 8, 36, 36},
    {"PanelCountdownOffline", K::Panel, "PanelStandardOffLine", 20, 20, 257, 230, 0, true},
    {"LabelCountdownOffline", K::Label, "PanelCountdownOffline", 0, 40, 257, 90, 56},
    {"ProgressBarCountdownOffline", K::Bar, "PanelCountdownOffline", 20, 160, 217, 24},
    {"PieTSystemValueOffLine", K::Gauge, "PanelStandardOffLine", 20, 270, 85, 85},
    {"LabelTSystemValueOffLine", K::Label, "PieTSystemValueOffLine", 0, 28, 85, 30, 18},
    {"LabelTempSystemOffLine", K::Label, "PanelStandardOffLine", 10, 358, 105, 22, 12},
    {"PieStandardValueBattChargeOffLine", K::Gauge, "PanelStandardOffLine", 110, 270, 85, 85},
    {"LabelStandardBattChargeOffLine", K::Label, "PieStandardValueBattChargeOffLine", 0, 28, 85, 30,
     18},
    {"LabelStandardAutonomyOffLine", K::Label, "PanelStandardOffLine", 200, 298, 80, 30, 18},
    {"PieStandardValueLoad1OffLine", K::Gauge, "PanelStandardOffLine", 20, 390, 85, 85},
    {"LabelStandardLoad1OffLine", K::Label, "PieStandardValueLoad1OffLine", 0, 28, 85, 30, 18},
    // The direct mains path runs through the UPS; the charger and the inverter go by the
    // battery below it.
    {"RectangleInputOffLine", K::Block, "PanelStandardOffLine", 404, 217, 36, 10},
    {"RectangleSystemOffLine", K::Block, "PanelStandardOffLine", 440, 217, 184, 10},
    {"RectangleOutputOffLine", K::Block, "PanelStandardOffLine", 624, 217, 36, 10},
    {"RectangleRadd1OffLine", K::Block, "PanelStandardOffLine", 430, 227, 10, 190},
    {"RectangleRadd2OffLine", K::Block, "PanelStandardOffLine", 430, 407, 50, 10},
    {"RectangleBatteryOffLine", K::Block, "PanelStandardOffLine", 527, 274, 10, 86},
    {"RectangleInverter1OffLine", K::Block, "PanelStandardOffLine", 584, 407, 50, 10},
    {"RectangleInverter2OffLine", K::Block, "PanelStandardOffLine", 624, 227, 10, 190},
    SQUARE("PanelStandardInputOffLine", "PathStandardInputOffLine", "ImageStandardInputOffLine",
           "PanelStandardOffLine", 300, 170),
    SQUARE("PanelStandardSystemOffLine", "PathStandardSystemOffLine", "ImageStandardSystemOffLine",
           "PanelStandardOffLine", 480, 170),
    SQUARE("PanelStandardBatteryOffLine", "PathStandardBatteryOffLine",
           "ImageStandardBatteryOffLine", "PanelStandardOffLine", 480, 360),
    SQUARE("PanelStandardOutputOffLine", "PathStandardOutputOffLine", "ImageStandardOutputOffLine",
           "PanelStandardOffLine", 660, 170),
};
#undef SQUARE

// A row of quantity q and phase n: its phase name, its value and the line under it.
#define PHASE_ROW(q, n, under, page, x, y)                                                         \
    {"LabelDetail" q "L" #n, K::Label, page, x, y, 50, 34, 14},                                    \
        {"LabelDetail" q #n, K::Label, page, x + 50, y, 120, 34, 22}, {                            \
        "LineDetail" q #under, K::Block, page, x, y + 36, 170, 1                                   \
    }
// A column of three phases under its header; phase 1 also owns the line above it.
#define PHASE_COLUMN(q, page, x)                                                                   \
    {"LabelDetail" q, K::Label, page, x, 10, 170, 30, 14},                                         \
        {"LineDetail" q "1", K::Block, page, x, 48, 170, 1}, PHASE_ROW(q, 1, 2, page, x, 50),      \
        PHASE_ROW(q, 2, 3, page, x, 88), PHASE_ROW(q, 3, 4, page, x, 126)
// A single value with a header (the battery rows; a frequency's value has no phase digit).
#define VALUE_ROW(header, q, value, page, x)                                                       \
    {header, K::Label, page, x, 10, 170, 30, 14},                                                  \
        {"LineDetail" q "1", K::Block, page, x, 48, 170, 1},                                       \
        {"LabelDetail" q "L1", K::Label, page, x, 50, 50, 34, 14},                                 \
        {value, K::Label, page, x + 50, 50, 120, 34, 22}, {                                        \
        "LineDetail" q "2", K::Block, page, x, 86, 170, 1                                          \
    }
// A load or charge gauge in its panel, the value in its middle.
#define DETAIL_GAUGE(page, panel, pie, label, x, y)                                                \
    {panel, K::Panel, page, x, y, 110, 110}, {pie, K::Gauge, panel, 8, 8, 94, 94}, {               \
        label, K::Label, pie, 0, 30, 94, 34, 18                                                    \
    }
// The picture fills the whole tab, so a click anywhere on the tab lands on it. Tabs are placed 175
// apart, which leaves 5 pixels between them. The parent is fixed to PanelDetail, which is why the
// info screen writes its two similar tabs out in full.
#define DETAIL_TAB(panel, image, x)                                                                \
    {panel, K::Panel, "PanelDetail", x, 10, 170, 60}, {                                            \
        image, K::Picture, panel, 0, 0, 170, 60                                                    \
    }

// The four pages share the area under the tabs, 80 + 421 = 501, and start hidden, so one has to be
// shown explicitly. The macros form names by joining literals: PHASE_COLUMN("Vin", ...) yields
// LabelDetailVin as header, LabelDetailVinL1 as phase name, LabelDetailVin1 as value and
// LineDetailVin1 to LineDetailVin4. The value names must match those bound in
// viewer/item_bindings.cpp. Phase rows start at 50, 88 and 126 and the last line is at 126 + 36 =
// 162, clear of the gauges at 190. Columns are 170 wide and 190 apart.
constexpr LAYOUT_ROW DETAIL[] = {
    DETAIL_TAB("PanelDetailTabInput", "ImageDetailInput", 20),
    DETAIL_TAB("PanelDetailTabBypass", "ImageDetailBypass", 195),
    DETAIL_TAB("PanelDetailTabBattery", "ImageDetailBattery", 370),
    DETAIL_TAB("PanelDetailTabOutput", "ImageDetailOutput", 545),
    {"ImageDetailHome", K::Picture, "PanelDetail", 728, 12, 56, 56},
    {"PanelDetailInput", K::Panel, "PanelDetail", 0, 80, 800, 421, 0, true},
    {"PanelDetailBypass", K::Panel, "PanelDetail", 0, 80, 800, 421, 0, true},
    {"PanelDetailBattery", K::Panel, "PanelDetail", 0, 80, 800, 421, 0, true},
    {"PanelDetailOutput", K::Panel, "PanelDetail", 0, 80, 800, 421, 0, true},
    PHASE_COLUMN("Vin", "PanelDetailInput", 20),
    PHASE_COLUMN("Iin", "PanelDetailInput", 210),
    VALUE_ROW("LabelDetailHzInput", "Fin", "LabelDetailFin", "PanelDetailInput", 400),
    PHASE_COLUMN("Vbypass", "PanelDetailBypass", 20),
    VALUE_ROW("LabelDetailHzBypass", "Fbypass", "LabelDetailFbypass", "PanelDetailBypass", 210),
    VALUE_ROW("LabelDetailVbat", "Vbat", "LabelDetailVbat1", "PanelDetailBattery", 20),
    VALUE_ROW("LabelDetailIbat", "Ibat", "LabelDetailIbat1", "PanelDetailBattery", 210),
    VALUE_ROW("LabelDetailTbat", "Tbat", "LabelDetailTbat1", "PanelDetailBattery", 400),
    DETAIL_GAUGE("PanelDetailBattery", "PanelDetailBattCharge", "PieDetailValueBattCharge",
                 "LabelDetailBattCharge", 20, 190),
    {"LabelDetailChargebat", K::Label, "PanelDetailBattery", 20, 300, 110, 26, 14},
    {"PanelDetailAutonomy", K::Panel, "PanelDetailBattery", 210, 210, 200, 60},
    {"LabelDetailAutonomy", K::Label, "PanelDetailAutonomy", 0, 0, 200, 60, 30},
    {"LabelDetailAutonomybat", K::Label, "PanelDetailBattery", 210, 300, 200, 26, 14},
    PHASE_COLUMN("Vout", "PanelDetailOutput", 20),
    PHASE_COLUMN("Iout", "PanelDetailOutput", 210),
    PHASE_COLUMN("Ioutpk", "PanelDetailOutput", 400),
    VALUE_ROW("LabelDetailHzOutput", "Fout", "LabelDetailFout", "PanelDetailOutput", 590),
    DETAIL_GAUGE("PanelDetailOutput", "PanelDetailLoad1", "PieDetailValueLoad1", "LabelDetailLoad1",
                 20, 190),
    DETAIL_GAUGE("PanelDetailOutput", "PanelDetailLoad2", "PieDetailValueLoad2", "LabelDetailLoad2",
                 150, 190),
    DETAIL_GAUGE("PanelDetailOutput", "PanelDetailLoad3", "PieDetailValueLoad3", "LabelDetailLoad3",
                 280, 190),
};
#undef DETAIL_TAB
#undef DETAIL_GAUGE
#undef VALUE_ROW
#undef PHASE_COLUMN
#undef PHASE_ROW

// A caption and its value on one line of an info page.
#define INFO_ROW(caption, value, page, y)                                                          \
    {caption, K::Label, page, 40, y, 300, 30, 16}, {                                               \
        value, K::Label, page, 360, y, 420, 30, 16                                                 \
    }

// Both info pages share one rectangle and start hidden, as on the detail screen. Property rows are
// 34 apart, except that Line50 at 218 sits between the row ending at 216 and the one starting at
// 220. The LabelIPAddress pair has the geometry of an INFO_ROW at 322, but is written out because
// the macro cannot mark rows as hidden. Nominal rows are 32 apart; the eleventh starts at 44 + 10
// * 32 = 364 and ends at 394, within the page's 421. PanelSystem gets only its two buttons here.
constexpr LAYOUT_ROW SYSTEM_AND_INFO[] = {
    {"ImageSystemInfo", K::Picture, "PanelSystem", 660, 12, 56, 56},
    {"ImageSystemHome", K::Picture, "PanelSystem", 728, 12, 56, 56},
    {"PanelInfoTabProperty", K::Panel, "PanelInfo", 20, 10, 170, 60},
    {"ImageInfoProperty", K::Picture, "PanelInfoTabProperty", 0, 0, 170, 60},
    {"PanelInfoTabNominal", K::Panel, "PanelInfo", 195, 10, 170, 60},
    {"ImageInfoNominal", K::Picture, "PanelInfoTabNominal", 0, 0, 170, 60},
    {"ImageInfoHome", K::Picture, "PanelInfo", 728, 12, 56, 56},
    {"PanelInfoProperty", K::Panel, "PanelInfo", 0, 80, 800, 421, 0, true},
    {"PanelInfoNominal", K::Panel, "PanelInfo", 0, 80, 800, 421, 0, true},
    {"LabelInfoInfoSystem", K::Label, "PanelInfoProperty", 40, 6, 600, 34, 20},
    INFO_ROW("LabelName", "LabelNameValue", "PanelInfoProperty", 50),
    INFO_ROW("LabelPRTKCode", "LabelPRTKCodeValue", "PanelInfoProperty", 84),
    INFO_ROW("LabelSerialNumber", "LabelSerialNumberValue", "PanelInfoProperty", 118),
    INFO_ROW("LabelConnType", "LabelConnTypeValue", "PanelInfoProperty", 152),
    INFO_ROW("LabelUpsIPAddress", "LabelUpsIPAddressValue", "PanelInfoProperty", 186),
    {"Line50", K::Block, "PanelInfoProperty", 40, 218, 740, 1},
    INFO_ROW("LabelUpsDeviceNumber", "LabelUpsDeviceNumberValue", "PanelInfoProperty", 220),
    INFO_ROW("LabelOSVersion", "LabelOSVersionValue", "PanelInfoProperty", 254),
    INFO_ROW("LabelFirmVersion", "LabelFirmVersionValue", "PanelInfoProperty", 288),
    {"LabelIPAddress", K::Label, "PanelInfoProperty", 40, 322, 300, 30, 16, true},
    {"LabelIPAddressValue", K::Label, "PanelInfoProperty", 360, 322, 420, 30, 16, true},
    {"LabelInfoNominalSystem", K::Label, "PanelInfoNominal", 40, 6, 600, 34, 20},
    INFO_ROW("LabelModel", "LabelModelValue", "PanelInfoNominal", 44),
    INFO_ROW("LabelIdCode", "LabelIdCodeValue", "PanelInfoNominal", 76),
    INFO_ROW("LabelSoftwareVersion", "LabelSoftwareVersionValue", "PanelInfoNominal", 108),
    INFO_ROW("LabelNomPowerKVA", "LabelNomPowerKVAValue", "PanelInfoNominal", 140),
    INFO_ROW("LabelNomPowerKW", "LabelNomPowerKWValue", "PanelInfoNominal", 172),
    INFO_ROW("LabelNomVBatt", "LabelNomVBattValue", "PanelInfoNominal", 204),
    INFO_ROW("LabelNumBatt", "LabelNumBattValue", "PanelInfoNominal", 236),
    INFO_ROW("LabelNomAhBatt", "LabelNomAhBattValue", "PanelInfoNominal", 268),
    INFO_ROW("LabelIOConf", "LabelIOConfValue", "PanelInfoNominal", 300),
    INFO_ROW("LabelUpsType", "LabelUpsTypeValue", "PanelInfoNominal", 332),
    INFO_ROW("LabelBattBenches", "LabelBattBenchesValue", "PanelInfoNominal", 364),
};
#undef INFO_ROW

// Full pages cover the whole 800 x 668 area, while the message panel and the busy spinner are
// centred: 150 + 500 + 150 = 800 across and 309 + 50 + 309 = 668 down. These two come last so
// that, created in table order, they lie above the pages. ImageCloseMain covers x 190 to 310 and
// so overlaps both ImageConfirmMain, 100 to 220, and ImageAbortMain, 280 to 400: show either the
// single button or the pair. The button captions are children of the pictures and hide with them,
// so they need no flag.
constexpr LAYOUT_ROW OTHER_PAGES[] = {
    {"PanelCommLost", K::Panel, "PanelMainScreen", 0, 0, 800, 668, 0, true},
    {"RectangleCommLost", K::Block, "PanelCommLost", 316, 150, 168, 168},
    {"ImageCommLost", K::Picture, "PanelCommLost", 316, 150, 168, 168},
    {"AniIndicatorCommLost", K::Spinner, "PanelCommLost", 375, 360, 50, 50},
    {"ImageRefreshCommLost", K::Picture, "PanelCommLost", 368, 450, 64, 64},
    {"PanelSelectNetworkInterface", K::Panel, "PanelMainScreen", 0, 0, 800, 668, 0, true},
    {"LabelDevicesList", K::Label, "PanelSelectNetworkInterface", 40, 20, 600, 40, 20},
    {"PanelEventlog", K::Panel, "PanelMainScreen", 0, 0, 800, 668, 0, true},
    {"PanelDatalog", K::Panel, "PanelMainScreen", 0, 0, 800, 668, 0, true},
    {"PanelCommandToDevice", K::Panel, "PanelMainScreen", 0, 0, 800, 668, 0, true},
    {"PanelError", K::Panel, "PanelMainScreen", 150, 234, 500, 200, 0, true},
    {"LabelErrorMain", K::Label, "PanelError", 20, 20, 460, 100, 18},
    {"ImageCloseMain", K::Picture, "PanelError", 190, 140, 120, 44},
    {"LabelCloseMain", K::Label, "ImageCloseMain", 0, 0, 120, 44, 16},
    {"ImageConfirmMain", K::Picture, "PanelError", 100, 140, 120, 44, 0, true},
    {"LabelConfirmMain", K::Label, "ImageConfirmMain", 0, 0, 120, 44, 16},
    {"ImageAbortMain", K::Picture, "PanelError", 280, 140, 120, 44, 0, true},
    {"LabelAbortMain", K::Label, "ImageAbortMain", 0, 0, 120, 44, 16},
    {"PanelIndicator", K::Panel, "PanelMainScreen", 375, 309, 50, 50, 0, true},
    {"AniIndicator", K::Spinner, "PanelIndicator", 0, 0, 50, 50},
};

} // namespace

// The span takes its length from the array, so adding a row needs no count, and it stays valid for
// the whole run because the tables are static. The same holds for the functions below.
std::span<const LAYOUT_ROW> BannerLayout() {
    return BANNER;
}
// Depends on no other table, since its top row hangs directly on the client area.
std::span<const LAYOUT_ROW> ListsLayout() {
    return LISTS;
}
// Creates PanelMainScreen, so it has to be built before the device page and the other pages.
std::span<const LAYOUT_ROW> StartPageLayout() {
    return START_PAGE;
}
// Needs PanelMainScreen from the start page, and supplies the layer panels that the next four
// tables fill.
std::span<const LAYOUT_ROW> DevicePageLayout() {
    return DEVICE_PAGE;
}
// Its outermost rows hang on PanelStandardOnLine, the one content layer not hidden at start.
std::span<const LAYOUT_ROW> StandardOnLineLayout() {
    return STANDARD_ONLINE;
}
// Its outermost rows hang on PanelStandardOffLine, so the screen stays unseen until that layer is
// shown.
std::span<const LAYOUT_ROW> StandardOffLineLayout() {
    return STANDARD_OFFLINE;
}
// Hangs on PanelDetail from the device page; showing that layer alone gives the tabs without a
// page.
std::span<const LAYOUT_ROW> DetailLayout() {
    return DETAIL;
}
// Serves two layers of the device page, PanelSystem and PanelInfo, so both must exist first.
std::span<const LAYOUT_ROW> SystemAndInfoLayout() {
    return SYSTEM_AND_INFO;
}
// Needs only PanelMainScreen, but building it after the device page keeps the message panel and
// spinner above PanelUps.
std::span<const LAYOUT_ROW> OtherPagesLayout() {
    return OTHER_PAGES;
}
