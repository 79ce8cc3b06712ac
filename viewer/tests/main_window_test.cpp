/*
 * Opens the viewer's main window in the test's own process and compares its widgets with the text
 * tables, the layout tables and literal numbers. A test builds a ViewerRig, writes its settings or
 * agent block, and then calls Open() or ShowDevice(), because the window takes these in as it
 * starts. Widgets are then found by object name through Control(), and the rig clicks them by the
 * same names. The literal sizes stand beside the table checks because a wrong table row would
 * agree with a window built from it.
 */
#include "viewer_rig.h"

#include "gui/gui_texts.h"
#include "gui/tooltip.h"
#include "gui/widget_hint.h"
#include "viewer/devices/list_expander.h"
#include "viewer/layout_table.h"
#include "viewer/window_texts.h"

#include <QLabel>
#include <cstring>

namespace viewer_test {
namespace {

TEST(MainWindow, EveryTextRowShowsItsSlotAndEveryHintRowItsHint) {
    ViewerRig rig;
    TMainVantor& w = rig.Open();
    for (const TEXT_ROW& row : WindowTexts()) {
        // Fatal on purpose: the following checks use the control, so a missing one has to end the
        // test here.
        ASSERT_NE(w.Control(row.Control), nullptr) << row.Control;
        EXPECT_EQ(Text(w, row.Control), UiText(row.Text)) << row.Control;
        // If the window and UiText() both gave the same placeholder, the comparison above would
        // pass, so a text starting with "Text " is refused separately.
        EXPECT_FALSE(UiText(row.Text).startsWith("Text ")) << row.Control << ": slot not written";
    }
    for (const TEXT_ROW& row : WindowHints()) {
        ASSERT_NE(w.Control(row.Control), nullptr) << row.Control;
        EXPECT_EQ(WidgetHint(w.Control(row.Control)), UiText(row.Text)) << row.Control;
    }
    for (const TEXT_ROW& row : WindowPictureNames())
        EXPECT_EQ(w.Control(row.Control)->accessibleName(), UiText(row.Text)) << row.Control;
    // Every picture that is a button can be found by what it does.
    for (PictureButton* picture : w.findChildren<PictureButton*>()) {
        QString name = picture->objectName();
        // The skipped pictures need no accessible name. The ImageNav prefix covers the bar
        // handles, both ImageNavDrawerNoSelect and ImageNavigationDraw.
        if (name == "ImageLogoBanner" || name == "ImageLogo" || name == "ImageCommLost" ||
            name.startsWith("ImageNav"))
            continue;
        EXPECT_FALSE(picture->accessibleName().isEmpty()) << name.toStdString();
    }
    EXPECT_EQ(Text(w, "LabelTitle"), "Kestrel " + UiText(0));
    EXPECT_EQ(Text(w, "LabelVersion"), "Version 6.3.0");
    EXPECT_EQ(w.windowTitle(), Text(w, "LabelTitle"));
}

TEST(MainWindow, EveryTableRowIsAControlOfItsNameAndRectangle) {
    ViewerRig rig;
    TMainVantor& w = rig.Open();
    EXPECT_EQ(w.size(), QSize(1094, 710));
    for (auto table : {BannerLayout(), ListsLayout(), StartPageLayout(), DevicePageLayout(),
                       StandardOnLineLayout(), StandardOffLineLayout(), OtherPagesLayout()})
        for (const LAYOUT_ROW& row : table) {
            QWidget* c = w.Control(row.Name);
            ASSERT_NE(c, nullptr) << row.Name;
            // A row with a null Parent belongs directly to the window, whose object name is
            // MainVantor.
            EXPECT_EQ(c->parentWidget()->objectName(), row.Parent ? row.Parent : "MainVantor")
                << row.Name;
            // The skip comes after the name and parent checks, so expanders and list views are
            // still tested for those and only their rectangles are left out.
            if (std::string(row.Name).starts_with("Expander") ||
                std::string(row.Name).starts_with("ListView"))
                continue; // the list column follows the remote expander
            EXPECT_EQ(c->geometry(), QRect(row.X, row.Y, row.W, row.H)) << row.Name;
        }
    // Sizes the screens are drawn for.
    EXPECT_EQ(w.Control("Panel1")->size(), QSize(1094, 42));
    // The parts add up to the 1094 by 710 window: 294 + 800 across, and 42 + 668 down.
    EXPECT_EQ(w.Control("PanelMainListView")->width(), 294);
    EXPECT_EQ(w.Control("PanelMainScreen")->size(), QSize(800, 668));
    EXPECT_EQ(w.Control("PanelState")->height(), 89);
    // QRect::bottom() is top + height - 1, so bottom 667 with height 78 puts the top at 590 and
    // ends the panel on the last row of a 668-high area.
    EXPECT_EQ(w.Control("PanelAlarm")->geometry().bottom(), 667);
    EXPECT_EQ(w.Control("PanelAlarm")->height(), 78);
    for (const char* square : {"PanelStandardInput", "PanelStandardOutputOffLine"})
        EXPECT_EQ(w.Control(square)->size(), QSize(104, 104));
    EXPECT_EQ(w.Control("ImageStandardSystem")->size(), QSize(84, 84));
    EXPECT_EQ(w.Control("PanelCountdown")->width(), 257);
    EXPECT_EQ(w.Control("PanelCountdown")->geometry(), w.Control("Viewport3DInput")->geometry());
    QRect spinner = w.Control("PanelIndicator")->geometry();
    EXPECT_EQ(spinner.size(), QSize(50, 50));
    // Both centres round down in whole pixels: the screen's is (399, 333), and a 50-pixel square
    // has it only at x 375, y 309.
    EXPECT_EQ(spinner.center(), QRect(0, 0, 800, 668).center());
}

TEST(MainWindow, OemModeSetsTheButtonsAndTheNoSelectionBar) {
    // An open bar ends at the 800-pixel screen edge, so openX is 800 - barWidth: 800 - 325 = 475
    // and 800 - 397 = 403. The inner rectangle is 25 narrower than the bar. Modes 3 and 2 share
    // the wide bar, but only 3 has the command buttons.
    struct CASE {
        const char* mode;
        bool commands;
        int barWidth, innerWidth, openX;
    } cases[] = {
        {"0", false, 325, 300, 475},
        {"3", true, 397, 372, 403},
        {"2", false, 397, 372, 403},
    };
    for (const CASE& c : cases) {
        ViewerRig rig;
        rig.Set("System/OEMMode", c.mode);
        TMainVantor& w = rig.Open();
        // isHidden() reads the widget's own state; isVisible() would also be false because of a
        // hidden parent.
        EXPECT_EQ(!w.Control("ImageCommand")->isHidden(), c.commands) << c.mode;
        EXPECT_EQ(!w.Control("ImageSetup")->isHidden(), c.commands) << c.mode;
        QWidget* bar = w.Control("PanelCommandNoSelect");
        EXPECT_EQ(bar->width(), c.barWidth) << c.mode;
        EXPECT_EQ(w.Control("Rectangle2")->width(), c.innerWidth) << c.mode;
        // Closed, the bar starts at 773 and leaves a strip of 27 pixels up to the edge at 800.
        EXPECT_EQ(bar->x(), 773);
        rig.Click("ImageNavDrawerNoSelect");
        EXPECT_EQ(bar->x(), c.openX) << c.mode;
        EXPECT_EQ(bar->geometry().right(), 799) << c.mode << ": the open bar ends at the edge";
        // The network button counts as present when its right edge lies inside Rectangle2, which
        // is expected for the 372-wide rectangle and not for the 300-wide one.
        bool networkButton =
            w.Control("ImageSelectNetwork")->geometry().right() < w.Control("Rectangle2")->width();
        EXPECT_EQ(networkButton, c.barWidth == 397) << c.mode;
        rig.Click("ImageNavDrawerNoSelect");
        EXPECT_EQ(bar->x(), 773) << c.mode;
    }
}

TEST(MainWindow, CommandBarAndRemoteListSlide) {
    ViewerRig rig;
    TMainVantor& w = rig.Open();
    QWidget* bar = w.Control("PanelCommand");
    rig.Click("ImageNavigationDraw");
    EXPECT_EQ(bar->x(), 332);
    rig.Click("ImageNavigationDraw");
    EXPECT_EQ(bar->x(), 773);

    auto* remote = w.Control<TListExpander>("ExpanderRemote");
    EXPECT_FALSE(remote->IsExpanded());
    EXPECT_EQ(w.Control("ExpanderLocal")->height(), 641);
    QTest::mouseClick(remote, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_TRUE(remote->IsExpanded());
    EXPECT_EQ(w.Control("ExpanderLocal")->height(), 289);
    // The remote expander starts exactly where the shortened local one ends, so the two neither
    // overlap nor leave a gap.
    EXPECT_EQ(remote->y(), 289);
    EXPECT_EQ(w.Control("ListViewRemote")->height(), 350);
    QTest::mouseClick(remote, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(w.Control("ExpanderLocal")->height(), 641);
    // The dialogs of the start page keep the bar where it is.
    w.Control("PanelInsertIpAddress")->show();
    rig.Click("ImageNavDrawerNoSelect");
    EXPECT_EQ(w.Control("PanelCommandNoSelect")->x(), 773);
}

TEST(MainWindow, ItemsLandInTheListOfTheirKindWhateverTheirNames) {
    ViewerRig rig;
    rig.Set("UPS_00/Name", std::string("\"") + "Remote devices spare\"");
    TMainVantor& w = rig.Open();
    // Proves the premise first: without the remote word in the name, the two row counts below
    // would say nothing about how items are sorted.
    ASSERT_TRUE(w.Items().at(0).UPSName.contains(UiText(131))) << "the name holds the remote word";
    EXPECT_EQ(w.Control<QListView>("ListViewLocal")->model()->rowCount(), 1);
    EXPECT_EQ(w.Control<QListView>("ListViewRemote")->model()->rowCount(), 0);
}

TEST(MainWindow, LeavesTheAgentsFolderInTheBlock) {
    ViewerRig rig;
    rig.MakeAgentBlock();
    // Written before Open(), so anything the starting window stored in Dir would show up as a
    // difference.
    std::strcpy(rig.Header().Dir, "/usr/lib/kestrel/");
    rig.Open();
    EXPECT_STREQ(rig.Header().Dir, "/usr/lib/kestrel/");
}

TEST(MainWindow, WithoutLocalDevicesTheLogButtonsAreHidden) {
    ViewerRig rig;
    rig.Set("UPS_00/Name", "\"\"");
    TMainVantor& w = rig.Open();
    EXPECT_TRUE(w.Items().empty());
    for (const char* name :
         {"ImageEventLog", "ImageDataLog", "ImageEventlogNoSelect", "ImageDatalogNoSelect"})
        EXPECT_TRUE(w.Control(name)->isHidden()) << name;
}

TEST(MainWindow, TooltipSettingDecidesWhetherHintsShow) {
    for (const char* setting : {"0", "1"}) {
        ViewerRig rig;
        rig.Set("System/Tooltip", setting);
        TMainVantor& w = rig.Open();
        EXPECT_EQ(w.HintObject() != nullptr, *setting == '1') << setting;
        QWidget* image = w.Control("ImageBrowseNoSelect");
        rig.Click("ImageNavDrawerNoSelect");
        QTest::mouseMove(image, image->rect().center());
        // With hints switched off HintObject() is null, so the chain stops there before reaching
        // Tooltip.
        auto boxShown = [&] {
            return w.HintObject() && w.HintObject()->Tooltip &&
                   w.HintObject()->Tooltip->isVisible();
        };
        if (*setting == '0') {
            QTest::qWait(1500); // nothing comes: a short wait is enough
            EXPECT_FALSE(boxShown());
            bool anyBox = false;
            // boxShown() is already false when there is no hint object, so the real proof is this
            // search through the window's children for a visible CalloutBox, matched by class
            // name.
            for (QWidget* child : w.findChildren<QWidget*>())
                anyBox = anyBox || (child->isVisible() && child->inherits("CalloutBox"));
            EXPECT_FALSE(anyBox);
        } else {
            // The 10000 ms are a ceiling; the wait ends as soon as the box is visible.
            EXPECT_TRUE(QTest::qWaitFor(boxShown, 10000));
            EXPECT_EQ(w.HintObject()->LabelTooltip->text(), UiText(839));
        }
    }
}

} // namespace
} // namespace viewer_test

namespace viewer_test {
namespace {

TEST(MainWindow, HintBoxesSitAtTheImagesTruePositionAndStayInTheWindow) {
    ViewerRig rig;
    rig.Set("System/Tooltip", "1");
    TMainVantor& w = rig.ShowDevice(14);
    ASSERT_EQ(w.Page(), PAGE_STANDARD);
    TTooltip* hints = w.HintObject();
    ASSERT_NE(hints, nullptr);
    // Widths as the tests choose them, not as the font measures.
    hints->SetMeasure({[](const QString&) { return 150; }, [](const QString&, int) { return 1; }});
    // Calls the enter and timer steps directly, so the test needs neither a real mouse nor the
    // hint delay. It returns the image's corner in window coordinates, the system the box is
    // placed in, together with the box's rectangle.
    auto placed = [&](const char* name) {
        QWidget* image = w.Control(name);
        hints->HintEnter(image);
        hints->HintTimer();
        EXPECT_TRUE(hints->Tooltip->isVisible()) << name;
        EXPECT_EQ(hints->LabelTooltip->text(), WidgetHint(image)) << name;
        return std::pair{image->mapTo(&w, QPoint(0, 0)), hints->Tooltip->geometry()};
    };
    // The input card's image: the box right where the image is, 12 below its top.
    auto [card, cardBox] = placed("ImageStandardGraphOnLine");
    // The fixed text width of 150 gives a box of 170, and the single line a height of 35.
    EXPECT_EQ(cardBox, QRect(card.x(), card.y() + 12, 170, 35));
    EXPECT_EQ(hints->Tooltip->CalloutOffset(), 8);
    // An image at the right edge: the box moves left, its tip stays near the image.
    rig.Click("ImageNavigationDraw");
    auto [edge, edgeBox] = placed("ImageDirectIP");
    // Checks that an unshifted box really would cross the window's right edge; otherwise the shift
    // below would not be tested.
    ASSERT_GT(edge.x() + 170, w.width());
    // The shifted box keeps 5 pixels free on the right: in a 1094-wide window it starts at 1094 -
    // 170 - 5 = 919.
    EXPECT_EQ(edgeBox, QRect(w.width() - 170 - 5, edge.y() + 12, 170, 35));
    // Since the box has moved left, its tip moves right within it, from offset 8 to 140.
    EXPECT_EQ(hints->Tooltip->CalloutOffset(), 170 - 30);
    hints->HintExit(w.Control("ImageDirectIP"));
    EXPECT_FALSE(hints->Tooltip->isVisible());
}

} // namespace
} // namespace viewer_test
