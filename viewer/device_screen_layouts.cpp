/*
 * Holds three constant tables that describe device screens as rows of name, kind, parent,
 * rectangle, font size and a hidden flag, and hands them out as spans. Macros expand to groups of
 * rows that recur with another name suffix or position; they leave off the final comma, which the
 * table supplies. X and Y count from the parent's corner, so moving a panel moves its contents. A
 * parent's row stands before those of its children, and a row that must lie on top of a sibling
 * comes after it. Names are plain string literals, so a misspelt parent shows up only when the
 * controls are built.
 */
#include "viewer/device_screen_layouts.h"

namespace {

using K = CONTROL_KIND;

// A cabinet selector: its outline behind its picture, the network path below.
#define CABINET(l, x)                                                                              \
    {"PanelCBXCabinet" l, K::Panel, "PanelCBX", x, 8, 64, 92, 0, true},                            \
        {"PathCBXCabinet" l, K::Block, "PanelCBXCabinet" l, 0, 0, 64, 64},                         \
        {"ImageCBXCabinet" l, K::Picture, "PanelCBXCabinet" l, 4, 4, 56, 56}, {                    \
        "PathCBXNetwork" l, K::Block, "PanelCBXCabinet" l, 27, 68, 10, 24                          \
    }
// A module slot of the cabinet drawing: module picture, state icon, slot number.
#define SHELTER(n, y)                                                                              \
    {"PanelCBXShelter" #n, K::Panel, "PanelCBXCabinet", 14, y, 242, 46},                           \
        {"ImageCBXShelter" #n, K::Picture, "PanelCBXShelter" #n, 4, 3, 170, 40},                   \
        {"ImageCBXStateShelter" #n, K::Picture, "PanelCBXShelter" #n, 182, 7, 32, 32}, {           \
        "LabelCBXShelter" #n, K::Label, "PanelCBXShelter" #n, 218, 7, 22, 32, 16                   \
    }
// Both names are passed whole because the picture's name lacks the "Tab" of its panel's name and
// cannot be formed from it. The tabs are 120 wide and placed 126 apart, which leaves gaps of 6,
// and they end at y = 70, above the value pages that start at 80.
#define CBX_TAB(panel, image, x)                                                                   \
    {panel, K::Panel, "PanelCBX", x, 10, 120, 60}, {                                               \
        image, K::Picture, panel, 0, 0, 120, 60                                                    \
    }
// A column of a value page: its header, then one row per phase (phase name and value).
#define CBX_HEADER(name, page, x)                                                                  \
    { name, K::Label, page, x, 40, 120, 26, 14 }
// The names are joined from adjacent literals: q = "Vin" and n = 1 give "LabelCBXVinL1" for the
// phase name and "LabelCBXVin1" for the value. So q must be a string literal and n a bare digit.
// The widths 34 and 86 add up to the header's 120, which keeps a row exactly under its header.
#define CBX_ROW(q, n, page, x, y)                                                                  \
    {"LabelCBX" q "L" #n, K::Label, page, x, y, 34, 30, 14}, {                                     \
        "LabelCBX" q #n, K::Label, page, x + 34, y, 86, 30, 20                                     \
    }
// The header ends at y = 66 and the rows follow at 70, 104 and 138, each 30 high with a gap of 4.
// Columns stand 126 apart: from x = 6 the fourth starts at 384 and ends at 504, just inside the
// page's width of 510, so a fifth would not fit.
#define CBX_COLUMN(header, q, page, x)                                                             \
    CBX_HEADER(header, page, x), CBX_ROW(q, 1, page, x, 70), CBX_ROW(q, 2, page, x, 104),          \
        CBX_ROW(q, 3, page, x, 138)
// The label is a child of the gauge, which makes MakeLabel centre its text. It covers the gauge's
// full width, and its top of 30 is (94 - 34) / 2, so the number sits in the middle vertically too.
// Changing the size of 94 means changing the label's numbers with it.
#define CBX_GAUGE(pie, label, page, x, y)                                                          \
    {pie, K::Gauge, page, x, y, 94, 94}, {                                                         \
        label, K::Label, pie, 0, 30, 94, 34, 18                                                    \
    }

// PanelCBX, PanelCBXAlarm, PanelCBXState and PanelUps are parents here but not rows, so they must
// be in the control map before this table is built. The four value pages share the rectangle 290,
// 80, 510, 350 and all start hidden; shown together, they would cover one another. The cabinet
// picture precedes the slot panels, its siblings, because it fills the whole cabinet panel and
// would hide them if it came later. Slots are 52 apart, and the seventh ends at 326 + 46 = 372
// within the height of 390. Single values without a phase name sit 34 right of their header, in
// line with the phase values.
constexpr LAYOUT_ROW CBX[] = {
    CABINET("A", 10),
    CABINET("B", 80),
    CABINET("C", 150),
    CABINET("D", 220),
    {"PanelCBXCabinet", K::Panel, "PanelCBX", 10, 104, 270, 390, 0, true},
    {"ImageCBXCabinet", K::Picture, "PanelCBXCabinet", 0, 0, 270, 390},
    SHELTER(1, 14),
    SHELTER(2, 66),
    SHELTER(3, 118),
    SHELTER(4, 170),
    SHELTER(5, 222),
    SHELTER(6, 274),
    SHELTER(7, 326),
    CBX_TAB("PanelCBXTabInput", "ImageCBXInput", 296),
    CBX_TAB("PanelCBXTabBypass", "ImageCBXBypass", 422),
    CBX_TAB("PanelCBXTabBattery", "ImageCBXBattery", 548),
    CBX_TAB("PanelCBXTabOutput", "ImageCBXOutput", 674),
    {"LabelCBXSystem", K::Label, "PanelCBX", 296, 448, 340, 34, 18},
    {"ImageCBXCabinetInfo", K::Picture, "PanelCBX", 660, 436, 56, 56},
    {"ImageCBXHome", K::Picture, "PanelCBX", 728, 436, 56, 56},
    {"PanelCBXInput", K::Panel, "PanelCBX", 290, 80, 510, 350, 0, true},
    {"LabelCBXStatein", K::Label, "PanelCBXInput", 6, 4, 300, 30, 18},
    CBX_COLUMN("LabelCBXVin", "Vin", "PanelCBXInput", 6),
    CBX_COLUMN("LabelCBXIin", "Iin", "PanelCBXInput", 132),
    CBX_HEADER("LabelCBXFinHz", "PanelCBXInput", 258),
    {"LabelCBXFin", K::Label, "PanelCBXInput", 292, 70, 86, 30, 20},
    {"PanelCBXBypass", K::Panel, "PanelCBX", 290, 80, 510, 350, 0, true},
    {"LabelCBXStatebypass", K::Label, "PanelCBXBypass", 6, 4, 300, 30, 18},
    CBX_COLUMN("LabelCBXVbypass", "Vbypass", "PanelCBXBypass", 6),
    CBX_HEADER("LabelCBXFbypassHz", "PanelCBXBypass", 132),
    {"LabelCBXFbypass", K::Label, "PanelCBXBypass", 166, 70, 86, 30, 20},
    {"PanelCBXBattery", K::Panel, "PanelCBX", 290, 80, 510, 350, 0, true},
    {"LabelCBXStatebat", K::Label, "PanelCBXBattery", 6, 4, 300, 30, 18},
    CBX_HEADER("LabelCBXVbat", "PanelCBXBattery", 6),
    {"LabelCBXVbat1", K::Label, "PanelCBXBattery", 40, 70, 86, 30, 20},
    CBX_HEADER("LabelCBXIbat", "PanelCBXBattery", 132),
    {"LabelCBXIbat1", K::Label, "PanelCBXBattery", 166, 70, 86, 30, 20},
    CBX_HEADER("LabelCBXTbat", "PanelCBXBattery", 258),
    {"LineCBXTbat1", K::Block, "PanelCBXBattery", 258, 68, 120, 1},
    {"LabelCBXTbatL1", K::Label, "PanelCBXBattery", 258, 70, 34, 30, 14},
    {"LabelCBXTbat1", K::Label, "PanelCBXBattery", 292, 70, 86, 30, 20},
    {"LineCBXTbat2", K::Block, "PanelCBXBattery", 258, 102, 120, 1},
    CBX_GAUGE("PieCBXValueBattCharge", "LabelCBXBattCharge", "PanelCBXBattery", 16, 190),
    {"LabelCBXChargebat", K::Label, "PanelCBXBattery", 6, 290, 120, 26, 14},
    {"LabelCBXAutonomy", K::Label, "PanelCBXBattery", 150, 210, 200, 50, 30},
    {"LabelCBXAutonomybat", K::Label, "PanelCBXBattery", 150, 290, 200, 26, 14},
    {"PanelCBXOutput", K::Panel, "PanelCBX", 290, 80, 510, 350, 0, true},
    {"LabelCBXStateout", K::Label, "PanelCBXOutput", 6, 4, 300, 30, 18},
    CBX_COLUMN("LabelCBXVout", "Vout", "PanelCBXOutput", 6),
    CBX_COLUMN("LabelCBXIout", "Iout", "PanelCBXOutput", 132),
    CBX_COLUMN("LabelCBXIoutpk", "Ioutpk", "PanelCBXOutput", 258),
    CBX_HEADER("LabelCBXFoutHz", "PanelCBXOutput", 384),
    {"LabelCBXFout", K::Label, "PanelCBXOutput", 418, 70, 86, 30, 20},
    CBX_GAUGE("PieCBXValueLoad1", "LabelCBXLoad1", "PanelCBXOutput", 16, 200),
    CBX_GAUGE("PieCBXValueLoad2", "LabelCBXLoad2", "PanelCBXOutput", 142, 200),
    CBX_GAUGE("PieCBXValueLoad3", "LabelCBXLoad3", "PanelCBXOutput", 268, 200),
    // The cabinet's alarm list with its toggle and badge, in the alarm strip.
    {"ImageCBXAlarm", K::Picture, "PanelCBXAlarm", 14, 7, 64, 64},
    {"RectCBXNumberAlarm", K::Block, "PanelCBXAlarm", 58, 4, 26, 26, 0, true},
    {"LabelCBXNumberAlarm", K::Label, "RectCBXNumberAlarm", 0, 0, 26, 26, 14},
    {"LabelCBXAlarmDesc", K::Label, "PanelCBXAlarm", 92, 8, 400, 30, 18},
    {"ListBoxCBXAlarm", K::ListBox, "PanelUps", 10, 390, 390, 200, 14, true},
    // The cabinet's state line beside the system's.
    {"LabelCBXState", K::Label, "PanelCBXState", 10, 6, 370, 46, 22},
    {"LabelCBXAlarm", K::Label, "PanelCBXState", 10, 52, 370, 30, 16},
};
#undef CBX_GAUGE
#undef CBX_COLUMN
#undef CBX_ROW
#undef CBX_HEADER
#undef CBX_TAB
#undef SHELTER
#undef CABINET

// A square of a diagram: a block coloured by state behind its picture.
#define SQUARE(panel, path, image, parent, x, y)                                                   \
    {panel, K::Panel, parent, x, y, 104, 104}, {path, K::Block, panel, 0, 0, 104, 104}, {          \
        image, K::Picture, panel, 10, 10, 84, 84                                                   \
    }
// Parts of the lines hang directly under PanelSTS, so their coordinates are those of the whole
// diagram and neighbouring parts must meet by their numbers. Arguments need no brackets, since
// each one becomes a complete initialiser: c - 5 with c = 80 is simply 75. Every part is a control
// of its own and can be coloured separately.
#define BAR(name, x, y, w, h)                                                                      \
    { name, K::Block, "PanelSTS", x, y, w, h }
// One source's card: the chart face (bars labelled top down) and the values face.
#define STS_CARD(s, y)                                                                               \
    {"Viewport3DSTSSource" s, K::Panel, "PanelSTS", 10, y, 230, 160},                                \
        {"Layer3DSTSSource" s "Graph", K::Panel, "Viewport3DSTSSource" s, 0, 0, 230, 160},           \
        {"ChartSTSSource" s, K::Chart, "Layer3DSTSSource" s "Graph", 70, 20, 155, 135},              \
        {"LabelSTSVin3Source" s "Graph", K::Label, "Layer3DSTSSource" s "Graph", 4, 34, 66, 30, 14}, \
        {"LabelSTSVin2Source" s "Graph", K::Label, "Layer3DSTSSource" s "Graph", 4, 72, 66, 30, 14}, \
        {"LabelSTSVin1Source" s "Graph",                                                             \
         K::Label,                                                                                   \
         "Layer3DSTSSource" s "Graph",                                                               \
         4,                                                                                          \
         110,                                                                                        \
         66,                                                                                         \
         30,                                                                                         \
         14},                                                                                        \
        {"LabelSTSVin1Source" s "GraphMono",                                                         \
         K::Label,                                                                                   \
         "Layer3DSTSSource" s "Graph",                                                               \
         4,                                                                                          \
         72,                                                                                         \
         66,                                                                                         \
         30,                                                                                         \
         14,                                                                                         \
         true},                                                                                      \
        {"Layer3DSTSSource" s "Detail", K::Panel, "Viewport3DSTSSource" s, 0, 0, 230, 160, 0, true}, \
        {"LabelSTSVin1Source" s, K::Label, "Layer3DSTSSource" s "Detail", 10, 14, 90, 30, 14},       \
        {"LabelSTSVin2Source" s, K::Label, "Layer3DSTSSource" s "Detail", 10, 48, 90, 30, 14},       \
        {"LabelSTSVin3Source" s, K::Label, "Layer3DSTSSource" s "Detail", 10, 82, 90, 30, 14},       \
        {"LabelSTSFinSource" s, K::Label, "Layer3DSTSSource" s "Detail", 10, 116, 90, 30, 14},       \
        {"LabelSTSVin1Source" s "Value",                                                             \
         K::Label,                                                                                   \
         "Layer3DSTSSource" s "Detail",                                                              \
         110,                                                                                        \
         14,                                                                                         \
         110,                                                                                        \
         30,                                                                                         \
         22},                                                                                        \
        {"LabelSTSVin2Source" s "Value",                                                             \
         K::Label,                                                                                   \
         "Layer3DSTSSource" s "Detail",                                                              \
         110,                                                                                        \
         48,                                                                                         \
         110,                                                                                        \
         30,                                                                                         \
         22},                                                                                        \
        {"LabelSTSVin3Source" s "Value",                                                             \
         K::Label,                                                                                   \
         "Layer3DSTSSource" s "Detail",                                                              \
         110,                                                                                        \
         82,                                                                                         \
         110,                                                                                        \
         30,                                                                                         \
         22},                                                                                        \
    {                                                                                                \
        "LabelSTSFinSource" s "Value", K::Label, "Layer3DSTSSource" s "Detail", 110, 116, 110, 30,   \
            22                                                                                       \
    }
// A source's line from its block to its transfer path (row centre c), and its manual
// bypass branch above or below it (line centre b).
#define STS_ROW(s, c)                                                                              \
    BAR("RectangleSTSInputSource" s, 354, c - 5, 30, 10),                                          \
        BAR("RectangleSTSSwicthInput" s, 384, c - 15, 8, 30),                                      \
        BAR("RectangleSTSInputToSwitchSource" s, 392, c - 5, 40, 10),                              \
        BAR("RectangleSTSSwitchToSystem1Source" s, 432, c - 5, 15, 10),                            \
        BAR("RectangleSTSSwitchToSystem2Source" s, 447, c - 5, 15, 10),                            \
        BAR("PathSTSSystem" s, 462, c - 30, 60, 60),                                               \
        BAR("RectangleSTSSystemToOutputSource" s, 522, c - 5, 50, 10)
// The first piece is 55 high and links the source's line to the bypass, with top as its upper end.
// For source 1, whose line spans y = 75 to 85, top = 20 makes it end at 75, where the line begins.
// For source 2, whose line spans 265 to 275, top = 275 starts it at the line's lower edge and
// takes it down to b = 330. From there the pieces run right without gaps: 374 to 434, the switch
// box to 464, then on to 660. The box comes before the narrow switch piece so that the piece is
// drawn over it.
#define STS_BYPASS(s, top, b)                                                                      \
    BAR("RectangleSTSInputToBypass1Source" s, 364, top, 10, 55),                                   \
        BAR("RectangleSTSInputToBypass2Source" s, 374, b - 5, 60, 10),                             \
        BAR("RectangleSTSSwitchBoxBypassSource" s, 434, b - 13, 30, 26),                           \
        BAR("RectangleSTSSwitchBypassSource" s, 445, b - 11, 8, 22),                               \
        BAR("RectangleSTSSwitchToOutput1Source" s, 464, b - 5, 196, 10)
// Panels 110 wide at x = 250, 370 and 490 leave gaps of 10 and end at 600, just before the info
// panel at 606. Inside, the gauge ends at 94, the caption runs from 98 to 116 and the current from
// 116 to 138, within the height of 140. The percentage label is a child of the gauge and so is
// centred like those of the CBX gauges.
#define STS_LOAD(n, x)                                                                             \
    {"PanelSTSLoad" #n, K::Panel, "PanelSTS", x, 360, 110, 140},                                   \
        {"PieSTSLoad" #n "Value", K::Gauge, "PanelSTSLoad" #n, 8, 0, 94, 94},                      \
        {"LabelSTSLoad" #n "Value", K::Label, "PieSTSLoad" #n "Value", 0, 30, 94, 34, 18},         \
        {"LabelSTSCurrentLoad" #n, K::Label, "PanelSTSLoad" #n, 8, 98, 94, 18, 12}, {              \
        "LabelSTSCurrentLoad" #n "Value", K::Label, "PanelSTSLoad" #n, 8, 116, 94, 22, 18          \
    }
// A pair takes 18 + 24 = 42 in height, and the pairs are placed 44 apart. The third starts at 88
// and ends at 130, which fills the panel's 132, so another pair needs a taller panel.
#define STS_INFO(caption, value, y)                                                                \
    {caption, K::Label, "PanelSTSInfo", 0, y, 190, 18, 12}, {                                      \
        value, K::Label, "PanelSTSInfo", 0, y + 18, 190, 24, 16                                    \
    }

// Centre lines hold the drawing together. The source squares start at y = 28 and 218 and are 104
// high, so their centres are 80 and 270, the values given to STS_ROW. The collector at x = 572
// spans 75 to 275 to cover both lines, and the output leaves at 175, halfway between them, which
// is also the centre of the output square. Moving a source means changing its square, row, bypass
// and the collector together. The preferred-source marks follow the squares because they lie over
// their top right corners. On a source card the detail layer has the graph layer's rectangle and
// starts hidden.
constexpr LAYOUT_ROW STS[] = {
    STS_CARD("1", 10),
    STS_CARD("2", 190),
    SQUARE("PanelSTSSource1", "PathSTSSource1", "ImageSTSSource1", "PanelSTS", 250, 28),
    SQUARE("PanelSTSSource2", "PathSTSSource2", "ImageSTSSource2", "PanelSTS", 250, 218),
    {"ImageSTSPreferredSource1", K::Picture, "PanelSTS", 326, 30, 24, 24, 0, true},
    {"ImageSTSPreferredSource2", K::Picture, "PanelSTS", 326, 220, 24, 24, 0, true},
    STS_ROW("1", 80),
    STS_ROW("2", 270),
    STS_BYPASS("1", 20, 20),
    BAR("RectangleSTSSwitchToOutput2Source1", 660, 15, 10, 160),
    STS_BYPASS("2", 275, 330),
    BAR("RectangleSTSSwitchToOutput2Source2", 660, 180, 10, 155),
    BAR("RectangleSTSSystemToSwitchOutput", 572, 75, 10, 200),
    BAR("RectangleSTSSwitchToOutput", 582, 170, 40, 10),
    BAR("RectangleSTSSwitchOutput", 622, 160, 8, 30),
    BAR("RectangleSTSOutput", 630, 170, 40, 10),
    SQUARE("PanelSTSOutput", "PathSTSOutput", "ImageSTSOutput", "PanelSTS", 670, 123),
    STS_LOAD(1, 250),
    STS_LOAD(2, 370),
    STS_LOAD(3, 490),
    {"PanelSTSInfo", K::Panel, "PanelSTS", 606, 360, 190, 132},
    STS_INFO("LabelSTSTemperature", "LabelSTSTemperatureValue", 0),
    STS_INFO("LabelSTSSynchAngle", "LabelSTSSynchAngleValue", 44),
    STS_INFO("LabelSTSVersion", "LabelSTSVersionValue", 88),
    {"RectangleLanboxSensor", K::Block, "PanelSTS", 734, 10, 56, 56},
    {"ImageLanboxSensor", K::Picture, "PanelSTS", 734, 10, 56, 56},
};
#undef STS_INFO
#undef STS_LOAD
#undef STS_BYPASS
#undef STS_ROW
#undef STS_CARD
#undef BAR

// Output k of the DBX: feeder from the bus bar, the breaker's block, the outgoing line.
#define DBX_OUTPUT(k, x)                                                                           \
    {"RectangleToOutput" #k, K::Block, "PanelDBX", x + 25, 190, 10, 25},                           \
        {"RectangleOutput" #k "Up", K::Block, "PanelDBX", x + 25, 215, 10, 35},                    \
        {"PanelDBXOutput" #k, K::Panel, "PanelDBX", x, 250, 60, 60},                               \
        {"PathDBXOutput" #k, K::Block, "PanelDBXOutput" #k, 0, 0, 60, 60},                         \
        {"LabelDBXOutput" #k, K::Label, "PanelDBXOutput" #k, 0, 0, 60, 60, 20}, {                  \
        "RectangleOutput" #k "Down", K::Block, "PanelDBX", x + 25, 310, 10, 30                     \
    }
// The position is computed from k, so k must be a plain number from 1 to 8: 1 gives x = 0 and 8
// gives 455, whose label ends at 515, the full width of the group. The group starts at x = 270 and
// the step of 65 equals that of the outputs, so a current stands below its own output: 270 + 455 =
// 725 for the eighth.
#define DBX_CURRENT(k)                                                                             \
    { "LabelCurrentOut" #k, K::Label, "GroupBoxOutputCurrent", (k - 1) * 65, 40, 60, 30, 16 }
// Captions and values share a row in the detail layer: the caption ends at 100 and the value runs
// from 110 to 220, inside the width of 230. Rows are 40 apart and 30 high.
#define DBX_VALUE(caption, value, y)                                                               \
    {caption, K::Label, "Layer3DDBXDetail", 10, y, 90, 30, 14}, {                                  \
        value, K::Label, "Layer3DDBXDetail", 110, y, 110, 30, 22                                   \
    }

constexpr LAYOUT_ROW DBX[] = {
    {"Viewport3DDBX", K::Panel, "PanelDBX", 10, 10, 230, 160},
    {"Layer3DDBXGraph", K::Panel, "Viewport3DDBX", 0, 0, 230, 160},
    {"ChartDBX", K::Chart, "Layer3DDBXGraph", 70, 20, 155, 135},
    {"LabelDBXVin1Graph", K::Label, "Layer3DDBXGraph", 4, 72, 66, 30, 14},
    {"Layer3DDBXDetail", K::Panel, "Viewport3DDBX", 0, 0, 230, 160, 0, true},
    DBX_VALUE("LabelDBXVin1", "LabelDBXVin1Value", 20),
    DBX_VALUE("LabelDBXIin1", "LabelDBXIin1Value", 60),
    DBX_VALUE("LabelDBXFin", "LabelDBXFinValue", 100),
    {"PanelDBXTSystem", K::Panel, "PanelDBX", 10, 200, 120, 130},
    {"PieDBXTSystemValue", K::Gauge, "PanelDBXTSystem", 13, 0, 94, 94},
    {"LabelDBXTSystemValue", K::Label, "PieDBXTSystemValue", 0, 30, 94, 34, 18},
    {"LabelDBXTempSystem", K::Label, "PanelDBXTSystem", 0, 100, 120, 22, 12},
    {"RectangleDbxInput", K::Block, "PanelDBX", 250, 67, 30, 10},
    SQUARE("PanelDBXInput", "PathDBXInput", "ImageDBXInput", "PanelDBX", 280, 20),
    {"RectangleInputToDbx", K::Block, "PanelDBX", 384, 67, 60, 10},
    SQUARE("PanelDBXSystem", "PathDBXSystem", "ImageDBXSystem", "PanelDBX", 444, 20),
    {"RectangleSystemToBus", K::Block, "PanelDBX", 491, 124, 10, 56},
    {"RectangleDbxToOutput", K::Block, "PanelDBX", 290, 180, 480, 10},
    DBX_OUTPUT(1, 270),
    DBX_OUTPUT(2, 335),
    DBX_OUTPUT(3, 400),
    DBX_OUTPUT(4, 465),
    DBX_OUTPUT(5, 530),
    DBX_OUTPUT(6, 595),
    DBX_OUTPUT(7, 660),
    DBX_OUTPUT(8, 725),
    {"GroupBoxOutputCurrent", K::Label, "PanelDBX", 270, 360, 515, 100, 14},
    DBX_CURRENT(1),
    DBX_CURRENT(2),
    DBX_CURRENT(3),
    DBX_CURRENT(4),
    DBX_CURRENT(5),
    DBX_CURRENT(6),
    DBX_CURRENT(7),
    DBX_CURRENT(8),
};
#undef DBX_VALUE
#undef DBX_CURRENT
#undef DBX_OUTPUT
#undef SQUARE

} // namespace

// The table has static storage, so the span stays valid for the whole run. Its length comes from
// the array type, and added rows need no count to be updated.
std::span<const LAYOUT_ROW> CbxLayout() {
    return CBX;
}
// PanelSTS is the one parent that must exist beforehand. No control name occurs in two of the
// three tables, so they can be built into the same map.
std::span<const LAYOUT_ROW> StsLayout() {
    return STS;
}
// Here the one parent needed beforehand is PanelDBX.
std::span<const LAYOUT_ROW> DbxLayout() {
    return DBX;
}
