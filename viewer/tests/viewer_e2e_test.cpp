// The viewer on a live agent: wardsvc polls a UPS that upssim simulates, the viewer in this
// process opens the agent's block and follows the device on its standard screen.
#include "line_rig.h"
#include "viewer_rig.h"

#include "gui/arc_gauge.h"
#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/state_colors.h"

#include <QLabel>
#include <QListWidget>

namespace viewer_test {
namespace {

// Tick is not called here: qWaitFor runs the event loop, so the viewer's own polling and timers
// have to carry a change from the simulator to the labels. Checks that depend on this therefore
// wait, for up to 60 seconds.
TEST(ViewerEndToEnd, FollowsTheSimulatedUpsOntoBattery) {
    agent_test::LineRig line;
    ASSERT_EQ(line.Start({{"14:0", "Rack UPS", "MORVA1000LCD", 0}}), "");
    // The viewer reads the same configuration and meets the agent under its instance.
    ViewerRig rig;
    ::setenv("KESTREL_INSTANCE", line.box.instance.c_str(), 1);
    // Instance and ini are replaced after the rig's constructor, which sets its own, and before
    // Open, which writes ini to disk and attaches the block.
    rig.ini = agent_test::ReadFile(line.box.DataFolder() / "kestrel.ini");
    TMainVantor& w = rig.Open();
    // Open does not allow creating a block by default, so Opened proves that the agent's block was
    // found.
    ASSERT_EQ(ViewerBlockKind(), BLOCK_KIND::Opened);
    ASSERT_EQ(w.Items().size(), 1u);
    EXPECT_EQ(w.Items()[0].UPSName, "Rack UPS");
    // DataValid is read from the agent's block and not through the window, so a timeout here
    // points to the agent's side.
    ASSERT_TRUE(QTest::qWaitFor([&] { return line.Dev(0).DataValid == 1; }, 60000))
        << line.AgentOutput();

    rig.ClickLocal(0);
    // A lambda, because the waits below must read the text anew on each round.
    auto label = [&] { return Text(w, "LabelStandardState"); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Page() == PAGE_STANDARD; }, 60000));
    EXPECT_EQ(label(), UiText(585));

    // Control commands count devices from 1, while Dev and ClickLocal count from 0.
    ASSERT_EQ(line.Control("set 1 battery on"), "ok");
    ASSERT_TRUE(QTest::qWaitFor([&] { return label() == UiText(586); }, 60000))
        << label().toStdString();
    QRgb color =
        w.Control<QLabel>("LabelStandardState")->palette().color(QPalette::WindowText).rgba();
    EXPECT_EQ(color, 0xFFF79432u);
    // isVisible is also false for a child of a hidden page, so this check relies on the standard
    // page still being in front.
    EXPECT_FALSE(w.Control("RectangleInput")->isVisible());
    EXPECT_FALSE(w.Control("RectangleRadd")->isVisible());
    EXPECT_EQ(w.Control<FlowBlock>("RectangleBattery")->Color().rgba(), COLOR_WARNING);

    ASSERT_EQ(line.Control("set 1 battery off"), "ok");
    ASSERT_TRUE(QTest::qWaitFor([&] { return label() == UiText(585); }, 60000));
    EXPECT_TRUE(w.Control("RectangleInput")->isVisible());
}

} // namespace
} // namespace viewer_test

namespace viewer_test {
namespace {

// Detail rows, gauge colours and alarm items of two simulated devices on one line.
TEST(ViewerEndToEnd, DetailGaugeAndAlarmFollowTheSimulatedDevices) {
    agent_test::LineRig line;
    ASSERT_EQ(line.Start({{"14:2:three-phase", "Morva 3", "MORVA1000000", 2},
                          {"21:1", "Kavor", "KAVOR1000000", 1}}),
              "");
    ViewerRig rig;
    ::setenv("KESTREL_INSTANCE", line.box.instance.c_str(), 1);
    rig.ini = agent_test::ReadFile(line.box.DataFolder() / "kestrel.ini");
    TMainVantor& w = rig.Open();
    ASSERT_EQ(w.Items().size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return line.Dev(0).DataValid == 1 && line.Dev(1).DataValid == 1; }, 60000))
        << line.AgentOutput();

    rig.ClickLocal(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Page() == PAGE_STANDARD; }, 60000));
    ASSERT_EQ(line.Control("set 1 vout 232"), "ok");
    const char* rows[] = {"LabelDetailVout1", "LabelDetailVout2", "LabelDetailVout3"};
    // The detail labels are filled while their page is hidden, so the wait can come before the
    // click that brings them up.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Text(w, rows[0]) == "232" && Text(w, rows[2]) == "232"; }, 60000));
    rig.Click("ImageStandardOutput");
    for (const char* name : rows) {
        EXPECT_TRUE(w.Control(name)->isVisible()) << name;
        EXPECT_EQ(Text(w, name), "232") << name;
    }
    ASSERT_EQ(line.Control("set 1 load 110"), "ok");
    // Load 110 lies in the warning range of 101 to 125, and its arc, 160 + 220 = 380, is held at
    // 360.
    auto* gauge = w.Control<ArcGauge>("PieDetailValueLoad1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return gauge->Color().rgba() == COLOR_WARNING; }, 60000));
    EXPECT_EQ(gauge->EndAngle(), 360);

    rig.ClickLocal(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Page() == PAGE_STANDARD; }, 60000));
    auto* list = w.Control<QListWidget>("ListBoxStandardAlarm");
    QWidget* badge = w.Control("RectStandardNumberAlarm");
    // The count below is taken only once the selection label has changed, so that it belongs to
    // the second device.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(w, "LabelSelected") == "1"; }, 60000));
    // The device may already have alarms, so the test compares with this count and not with 0.
    int before = list->count();
    ASSERT_EQ(line.Control("set 2 raw 2 1"), "ok");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == before + 1; }, 60000));
    EXPECT_FALSE(badge->isHidden());
    ASSERT_EQ(line.Control("set 2 raw 2 0"), "ok");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == before; }, 60000));
    // The badge hides only with an empty list, so the expected state depends on the starting
    // count.
    EXPECT_EQ(badge->isHidden(), before == 0);
}

} // namespace
} // namespace viewer_test
