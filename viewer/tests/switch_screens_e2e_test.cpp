// The STS and DBX screens on a live agent: wardsvc polls an STS and a DBX that upssim
// simulates; raw status bytes reach the state line, the diagram and the outputs.
#include "line_rig.h"
#include "viewer_rig.h"

#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/state_colors.h"

#include <QLabel>

namespace viewer_test {
namespace {

// Each step writes a raw byte in the simulator and then waits until the window shows the outcome,
// since the value first has to pass through the agent's polling. The waits test a condition with a
// limit of 60 seconds instead of sleeping for a fixed time.
TEST(SwitchScreensEndToEnd, RawStatusBytesReachTheStsAndDbxScreens) {
    agent_test::LineRig line;
    ASSERT_EQ(
        line.Start({{"30:1", "Switch", "KAVOR3000000", 1}, {"31:2", "Board", "KAVOR4000000", 2}}),
        "");
    ViewerRig rig;
    ::setenv("KESTREL_INSTANCE", line.box.instance.c_str(), 1);
    // The viewer gets the agent's own settings, and needs them before Open, so that its two items
    // are the two simulated devices.
    rig.ini = agent_test::ReadFile(line.box.DataFolder() / "kestrel.ini");
    TMainVantor& w = rig.Open();
    ASSERT_EQ(w.Items().size(), 2u);
    // Both records must hold valid data before a device is selected; on a timeout the agent's
    // output is printed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return line.Dev(0).DataValid == 1 && line.Dev(1).DataValid == 1; }, 60000))
        << line.AgentOutput();
    // These helpers read the window anew on each call, which is what lets the waits poll them.
    auto state = [&] { return Text(w, "LabelStandardState"); };
    auto color = [&](const char* name) { return w.Control<FlowBlock>(name)->Color().rgba(); };
    auto lineColor = [&] {
        return w.Control<QLabel>("LabelStandardState")
            ->palette()
            .color(QPalette::WindowText)
            .rgba();
    };

    rig.ClickLocal(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Page() == PAGE_STS; }, 60000));
    // Raw byte 0 is record offset 416, and the value 2 is bit 1.
    ASSERT_EQ(line.Control("set 1 raw 0 2"), "ok"); // 416.1: the load on source 1
    ASSERT_TRUE(QTest::qWaitFor([&] { return state() == UiText(679); }, 60000))
        << state().toStdString();
    EXPECT_EQ(lineColor(), COLOR_NORMAL);
    EXPECT_EQ(color("PathSTSSystem1"), COLOR_NORMAL);
    EXPECT_EQ(color("PathSTSSystem2"), COLOR_NO_DATA);
    // The value 6 keeps bit 1 and adds bit 2, so the load bit stays set while the fault arrives.
    ASSERT_EQ(line.Control("set 1 raw 0 6"), "ok"); // and 416.2: transfer switch fault
    ASSERT_TRUE(QTest::qWaitFor([&] { return state() == UiText(681); }, 60000));
    EXPECT_EQ(lineColor(), COLOR_ALARM);
    EXPECT_EQ(color("PathSTSSystem1"), COLOR_ALARM);
    EXPECT_EQ(color("PathSTSSystem2"), COLOR_ALARM);

    rig.ClickLocal(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Page() == PAGE_DBX; }, 60000));
    EXPECT_FALSE(w.Control("PanelSTS")->isVisible());
    // Raw byte 4 belongs to output 1 and raw byte 5 to output 2.
    ASSERT_EQ(line.Control("set 2 raw 4 1"), "ok"); // output 1 normal
    ASSERT_TRUE(QTest::qWaitFor([&] { return color("PathDBXOutput1") == COLOR_NORMAL; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state() == UiText(816); }, 60000))
        << state().toStdString();
    ASSERT_EQ(line.Control("set 2 raw 5 5"), "ok"); // output 2 in alarm
    ASSERT_TRUE(QTest::qWaitFor([&] { return color("PathDBXOutput2") == COLOR_ALARM; }, 60000));
    // One output in alarm is enough to change the state line, though output 1 is still normal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state() == UiText(684); }, 60000));
    EXPECT_EQ(lineColor(), COLOR_ALARM);
    // No value was set for output 3, so it must stay without data.
    EXPECT_EQ(color("PathDBXOutput3"), COLOR_NO_DATA);
}

} // namespace
} // namespace viewer_test
