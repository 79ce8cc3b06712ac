// The viewer on a live agent: wardsvc polls a UPS that upssim simulates, the viewer in this
// process opens the agent's block and follows the device on its standard screen.
#include "line_rig.h"
#include "viewer_rig.h"

#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/state_colors.h"

#include <QLabel>

namespace viewer_test {
namespace {

TEST(ViewerEndToEnd, FollowsTheSimulatedUpsOntoBattery) {
    agent_test::LineRig line;
    ASSERT_EQ(line.Start({{"14:0", "Rack UPS", "MORVA1000LCD", 0}}), "");
    // The viewer reads the same configuration and meets the agent under its instance.
    ViewerRig rig;
    ::setenv("KESTREL_INSTANCE", line.box.instance.c_str(), 1);
    rig.ini = agent_test::ReadFile(line.box.DataFolder() / "kestrel.ini");
    TMainVantor& w = rig.Open();
    ASSERT_EQ(ViewerBlockKind(), BLOCK_KIND::Opened);
    ASSERT_EQ(w.Items().size(), 1u);
    EXPECT_EQ(w.Items()[0].UPSName, "Rack UPS");
    ASSERT_TRUE(QTest::qWaitFor([&] { return line.Dev(0).DataValid == 1; }, 60000))
        << line.AgentOutput();

    rig.ClickLocal(0);
    auto label = [&] { return Text(w, "LabelStandardState"); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Page() == PAGE_STANDARD; }, 60000));
    EXPECT_EQ(label(), UiText(585));

    ASSERT_EQ(line.Control("set 1 battery on"), "ok");
    ASSERT_TRUE(QTest::qWaitFor([&] { return label() == UiText(586); }, 60000))
        << label().toStdString();
    QRgb color =
        w.Control<QLabel>("LabelStandardState")->palette().color(QPalette::WindowText).rgba();
    EXPECT_EQ(color, 0xFFF79432u);
    EXPECT_FALSE(w.Control("RectangleInput")->isVisible());
    EXPECT_FALSE(w.Control("RectangleRadd")->isVisible());
    EXPECT_EQ(w.Control<FlowBlock>("RectangleBattery")->Color().rgba(), COLOR_WARNING);

    ASSERT_EQ(line.Control("set 1 battery off"), "ok");
    ASSERT_TRUE(QTest::qWaitFor([&] { return label() == UiText(585); }, 60000));
    EXPECT_TRUE(w.Control("RectangleInput")->isVisible());
}

} // namespace
} // namespace viewer_test
