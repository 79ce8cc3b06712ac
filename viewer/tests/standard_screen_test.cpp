/*
 * Drives the real main window through ViewerRig and reads the standard screen back from its
 * controls. A test writes status or countdown values into the rig's data, lets a tick carry them
 * to the window, and then compares texts, colours and visibility. Block colours are taken from the
 * drawn pixels, label colours from the palette. Values read before the tick would still be those
 * of the previous state.
 */
#include "viewer_rig.h"

#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/level_bar.h"
#include "gui/state_colors.h"
#include "gui/window_grab.h"

#include <QLabel>

namespace viewer_test {
namespace {

// The colour a control shows in a grab of the whole window, near its left end (a block may
// run on under a square).
QRgb PixelAt(TMainVantor& w, const char* name) {
    // The whole window is grabbed, not the control alone, so anything painted over the block would
    // show up in the result. The sample lies at half the height and at most 5 pixels in: a block 6
    // wide is read at x 3, one 100 wide at x 5.
    QWidget* c = w.Control(name);
    QImage grab = GrabWidget(&w);
    return grab.pixel(c->mapTo(&w, QPoint(std::min(5, c->width() / 2), c->height() / 2)));
}

// Reads the text colour from the palette, as single pixels of a label may be background or blended
// glyph edges.
QRgb LabelColor(TMainVantor& w, const char* name) {
    return w.Control<QLabel>(name)->palette().color(QPalette::WindowText).rgba();
}

// A null shownBlock means that no block is expected in colour, and blockColor is then not read.
// hiddenBlock is used in every row and must name a control.
struct SCREEN_CASE {
    const char* what;
    BYTE type;
    char upsType;
    WORD sw;
    bool online;
    int text;
    ARGB color;
    const char* shownBlock; // drawn in its colour on the grab
    ARGB blockColor;
    const char* hiddenBlock;
};

// The state line can be more severe than the diagram: in the overload row the line is in alarm
// while the output block keeps the battery warning colour.
TEST(StandardScreen, StateLineColoursAndFlowPerStatusWordAndLayout) {
    const SCREEN_CASE cases[] = {
        {"on line", 14, 0, 0, true, 585, COLOR_NORMAL, "RectangleInverter", COLOR_NORMAL,
         "RectangleBypassIn"},
        {"on battery", 14, 0, ST_ON_BATTERY, true, 586, COLOR_WARNING, "RectangleBattery",
         COLOR_WARNING, "RectangleInput"},
        {"on bypass", 17, 0, ST_ON_BYPASS, true, 584, COLOR_BYPASS, "RectangleBypassOut2",
         COLOR_BYPASS, "RectangleInverter"},
        {"overload on battery", 14, 0, ST_ON_BATTERY | ST_OVERLOAD, true, 586, COLOR_ALARM,
         "RectangleOutput", COLOR_WARNING, "RectangleRadd"},
        {"link lost", 14, 0, ST_COMM_LOST, true, 547, COLOR_NO_DATA, nullptr, 0, "RectangleOutput"},
        {"off line", 21, '1', ST_BYPASS_FEED, false, 816, COLOR_NORMAL, "RectangleSystemOffLine",
         COLOR_NORMAL, "RectangleInverter1OffLine"},
        {"off line on battery", 21, '2', ST_ON_BATTERY, false, 586, COLOR_WARNING,
         "RectangleInverter2OffLine", COLOR_WARNING, "RectangleSystemOffLine"},
        {"bypass output", 25, 0, 0, true, 585, COLOR_NORMAL, "RectangleOutput", COLOR_NORMAL,
         "RectangleInput"},
    };
    for (const SCREEN_CASE& c : cases) {
        // Each row gets its own rig, so no selection or status carries over from the row before.
        ViewerRig rig;
        rig.MakeAgentBlock();
        rig.Answering(0, c.type, c.sw).UPSType = c.upsType;
        // The link is marked good for every row, including "link lost", so there the loss comes
        // from ST_COMM_LOST in the status word alone.
        rig.Dev(0).CommStatus = COMM_OK;
        TMainVantor& w = rig.Open();
        rig.ClickLocal(0);
        rig.Tick();
        // Stops here if another page is open, since the checks below would then say nothing about
        // this screen.
        ASSERT_EQ(w.Page(), PAGE_STANDARD) << c.what;
        EXPECT_EQ(w.Control("PanelStandardOnLine")->isVisible(), c.online) << c.what;
        EXPECT_EQ(w.Control("PanelStandardOffLine")->isVisible(), !c.online) << c.what;
        EXPECT_EQ(Text(w, "LabelStandardState"), UiText(c.text)) << c.what;
        EXPECT_EQ(LabelColor(w, "LabelStandardState"), c.color) << c.what;
        if (c.shownBlock) {
            EXPECT_TRUE(w.Control(c.shownBlock)->isVisible()) << c.what << " " << c.shownBlock;
            EXPECT_EQ(PixelAt(w, c.shownBlock), c.blockColor) << c.what << " " << c.shownBlock;
        }
        EXPECT_FALSE(w.Control(c.hiddenBlock)->isVisible()) << c.what << " " << c.hiddenBlock;
    }
}

// The steps share one rig and their order matters: 300 comes first and sets the full bar, which
// makes 180 read 60 percent and 60 read 20 percent.
TEST(StandardScreen, CountdownPanelCoversTheInputCardWithTimeBarAndStyle) {
    ViewerRig rig;
    TMainVantor& w = rig.ShowDevice(14);
    EXPECT_FALSE(w.Control("PanelCountdown")->isVisible());
    struct STEP {
        std::int16_t seconds;
        const char* text;
        int bar;
        ARGB color;
    } steps[] = {{300, "05:00", 100, COLOR_NORMAL},
                 {180, "03:00", 60, COLOR_WARNING},
                 {60, "01:00", 20, COLOR_ALARM}};
    for (const STEP& s : steps) {
        rig.Header().Countdown = s.seconds;
        rig.Tick();
        EXPECT_TRUE(w.Control("PanelCountdown")->isVisible()) << s.seconds;
        EXPECT_EQ(Text(w, "LabelCountdown"), s.text);
        // The off-line label gets the same text although this device uses the on-line layout.
        EXPECT_EQ(Text(w, "LabelCountdownOffline"), s.text);
        EXPECT_EQ(LabelColor(w, "LabelCountdown"), s.color) << s.seconds;
        auto* bar = w.Control<LevelBar>("ProgressBarCountdown");
        EXPECT_EQ(bar->Value(), s.bar) << s.seconds;
        EXPECT_EQ(bar->Color().rgba(), s.color) << s.seconds;
    }
    // Ending the countdown must also bring back the input card that the panel covered.
    rig.Header().Countdown = COUNTDOWN_NONE;
    rig.Tick();
    EXPECT_FALSE(w.Control("PanelCountdown")->isVisible());
    EXPECT_TRUE(w.Control("Viewport3DInput")->isVisible());
}

// The card has a separate image for each direction, graph and detail, while the alarm list opens
// and closes with the same image.
TEST(StandardScreen, InputCardFlipsAndAlarmListToggles) {
    ViewerRig rig;
    TMainVantor& w = rig.ShowDevice(14, ST_COMM_LOST);
    // Still possible without communication.
    EXPECT_TRUE(w.Control("Layer3DInputDetail")->isVisible());
    rig.Click("ImageStandardGraphOnLine");
    EXPECT_FALSE(w.Control("Layer3DInputDetail")->isVisible());
    EXPECT_TRUE(w.Control("Layer3DInputGraph")->isVisible());
    rig.Click("ImageStandardDetailOnLine");
    EXPECT_TRUE(w.Control("Layer3DInputDetail")->isVisible());
    EXPECT_FALSE(w.Control("ListBoxStandardAlarm")->isVisible());
    rig.Click("ImageStandardAlarm");
    EXPECT_TRUE(w.Control("ListBoxStandardAlarm")->isVisible());
    rig.Click("ImageStandardAlarm");
    EXPECT_FALSE(w.Control("ListBoxStandardAlarm")->isVisible());
}

} // namespace
} // namespace viewer_test
