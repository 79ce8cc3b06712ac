/*
 * Follows a device record from the agent's block through the viewer's poll step into
 * CurrentDevice, and from there to the page the window shows. The tests play the agent by writing
 * its header and records, then let the poll thread run, call PollStep() with chosen times, or call
 * a window tick. SelectedDevice, CurrentDevice, CommLost and PollStop are state shared outside the
 * window object, so a test sets or awaits what it depends on before checking the outcome. Waits on
 * the thread have generous limits and end once their condition holds.
 */
#include "viewer_rig.h"

#include "gui/gui_texts.h"
#include "gui/pictures.h"
#include "gui/spinner.h"

#include <cstring>

namespace viewer_test {
namespace {

// Reads at most 30 characters, so a text that fills its field without a closing zero is not read
// past that bound.
std::string StateText(const SM_DEV& dev) {
    return std::string(dev.CurrentStateText, strnlen(dev.CurrentStateText, 30));
}

TEST(RefreshCycle, StaleHeartbeatStopsTheAgentForEveryReader) {
    ViewerRig rig;
    rig.MakeAgentBlock();
    rig.Answering(0, 14);
    TMainVantor& w = rig.Open();
    rig.ClickLocal(0);
    ASSERT_EQ(SelectedDevice, 0);
    // The agent's last heartbeat is 9 s old and it beats no more.
    rig.Header().Heartbeat = static_cast<DWORD>(std::time(nullptr) - 9);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.Header().Running == 0; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentDevice.Snapshot().DataValid == 0; }, 30000));
    // The leading :: picks the global Text() that takes a slot number; the unqualified name in
    // these tests is the helper that takes a window and a control.
    EXPECT_EQ(StateText(CurrentDevice.Snapshot()), ::Text(378));
    w.MainTimerTick();
    EXPECT_EQ(std::string(rig.Dev(0).CurrentStateText), "") << "the agent's own record is left";
}

TEST(RefreshCycle, HeartbeatNewerThanTheNotedTimeIsFresh) {
    ViewerRig rig;
    rig.MakeAgentBlock();
    rig.Answering(0, 14);
    rig.Open();
    SelectedDevice = 0;
    std::int64_t now = std::time(nullptr);
    rig.Header().Heartbeat = static_cast<DWORD>(now);
    // The heartbeat is 5 s ahead of the first argument, a difference of -5. Taken as an unsigned
    // 32-bit number that would be 4294967291 and look very old, yet the agent must still count as
    // running.
    PollStep(now - 5, now); // the agent beat during the pass's sleep
    EXPECT_EQ(rig.Header().Running, 1);
    EXPECT_EQ(CurrentDevice.Snapshot().DataValid, 1);
    // The same heartbeat is now 10 s behind both times, so this step clears Running.
    PollStep(now + 10, now + 10);
    EXPECT_EQ(rig.Header().Running, 0);
}

TEST(RefreshCycle, ClosingTheWindowEndsThePollThread) {
    ViewerRig rig;
    rig.MakeAgentBlock();
    rig.Answering(0, 14);
    TMainVantor& w = rig.Open();
    rig.ClickLocal(0);
    // Shows that the thread was copying before the close; otherwise the unchanged StatusWord at
    // the end would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([] { return CurrentDevice.Snapshot().DataValid == 1; }, 30000));
    w.close();
    EXPECT_TRUE(PollStop);
    rig.Dev(0).UPSShutStatus.StatusWord = ST_ON_BATTERY;
    QTest::qWait(2000); // nothing copies the record any more
    EXPECT_EQ(CurrentDevice.Snapshot().UPSShutStatus.StatusWord, 0);
}

TEST(RefreshCycle, ShownCountdownRunsDownToZeroOnly) {
    ViewerRig rig;
    rig.Open();
    // Only a positive countdown of a valid record goes down. Zero stays zero, -1 is left alone,
    // and -32768 must not wrap round to 32767. With DataValid 0 even 5 stays 5.
    struct CASE {
        std::int16_t before, after;
        BYTE valid;
    } cases[] = {{5, 4, 1}, {1, 0, 1}, {0, 0, 1}, {-1, -1, 1}, {-32768, -32768, 1}, {5, 5, 0}};
    for (const CASE& c : cases) {
        CurrentDevice.Update([&](SM_DEV& dev) {
            dev.DataValid = c.valid;
            dev.RemoteIdentity.Countdown = c.before;
        });
        PollStep(std::time(nullptr), std::time(nullptr));
        EXPECT_EQ(CurrentDevice.Snapshot().RemoteIdentity.Countdown, c.after) << c.before;
    }
}

TEST(RefreshCycle, ClickWithTheAgentStoppedReportsItAndClearsTheSelection) {
    ViewerRig rig;
    rig.MakeAgentBlock(false);
    rig.Answering(0, 14);
    TMainVantor& w = rig.Open();
    // Starts from a different selection, so SELECT_NONE afterwards has to come from the refused
    // click.
    SelectedDevice = 3;
    rig.ClickLocal(0);
    EXPECT_EQ(SelectedDevice, SELECT_NONE);
    EXPECT_EQ(Text(w, "LabelErrorMain"), UiText(119));
    EXPECT_FALSE(w.Control<QListView>("ListViewLocal")->selectionModel()->hasSelection());
}

TEST(RefreshCycle, SelectionWaitsWithTheSpinnerThenShowsTheStandardScreen) {
    ViewerRig rig;
    rig.MakeAgentBlock();
    TMainVantor& w = rig.Open();
    // The device has not been made to answer yet, so the click can only start the wait; the page
    // stays PAGE_NONE until a tick finds valid data.
    rig.ClickLocal(0);
    EXPECT_EQ(w.Page(), PAGE_NONE);
    EXPECT_TRUE(w.Control("PanelIndicator")->isVisible());
    rig.Tick(); // no valid data yet
    EXPECT_EQ(w.Page(), PAGE_NONE);
    EXPECT_EQ(StateText(CurrentDevice.Snapshot()), ::Text(378));
    rig.Answering(0, 14);
    rig.Tick();
    EXPECT_EQ(w.Page(), PAGE_STANDARD);
    EXPECT_TRUE(w.Control("PanelUps")->isVisible());
    EXPECT_FALSE(w.Control("PanelIndicator")->isVisible());
    EXPECT_FALSE(w.Control("PanelNoSelect")->isVisible());
}

TEST(RefreshCycle, LostLinkShowsTheCommLostPageAndRetryReturns) {
    ViewerRig rig;
    TMainVantor& w = rig.ShowDevice(14);
    ASSERT_EQ(w.Page(), PAGE_STANDARD);
    rig.Dev(0).CommStatus = COMM_TIMEOUT;
    rig.Tick();
    EXPECT_TRUE(CommLost);
    EXPECT_EQ(w.Page(), PAGE_COMMLOST);
    EXPECT_TRUE(w.Control("PanelCommLost")->isVisible());
    EXPECT_TRUE(w.Control<Spinner>("AniIndicatorCommLost")->IsRunning());
    EXPECT_FALSE(w.Control("PanelUps")->isVisible());
    // Retry does not select the device again: it drops the selection and returns to the
    // no-selection panel.
    rig.Click("ImageRefreshCommLost");
    EXPECT_EQ(w.Page(), PAGE_NONE);
    EXPECT_EQ(SelectedDevice, SELECT_NONE);
    EXPECT_FALSE(w.Control("PanelIndicator")->isVisible());
    EXPECT_TRUE(w.Control("PanelNoSelect")->isVisible());
}

TEST(RefreshCycle, CbxSystemFollowsItsFirstAnsweringCabinet) {
    ViewerRig rig;
    // The two indexes count from one, so 1 and 2 stand for records 0 and 1. The list shows them as
    // a single item.
    rig.WriteFile("modular.ini", "[Mod_00]\nName=\"Hall\"\nBPUIndex1=1\nBPUIndex2=2\n");
    rig.MakeAgentBlock();
    rig.Answering(0, 24).CommStatus = COMM_TIMEOUT;
    rig.Dev(0).Status = COMM_TIMEOUT;
    rig.Answering(1, 24);
    TMainVantor& w = rig.Open();
    ASSERT_FALSE(w.Items().empty());
    ASSERT_EQ(w.Items()[0].Type, KRXLOCAL);
    rig.ClickLocal(0);
    rig.Tick();
    // Record 0 has timed out, so the click on the system ends up on record 1 and the link does not
    // count as lost.
    EXPECT_EQ(SelectedDevice, 1);
    EXPECT_FALSE(CommLost);
    // With the second cabinet silent too, none is left to follow and the page changes to
    // PAGE_COMMLOST.
    rig.Dev(1).CommStatus = COMM_TIMEOUT;
    rig.Dev(1).Status = COMM_TIMEOUT;
    rig.Tick();
    EXPECT_EQ(w.Page(), PAGE_COMMLOST);
}

TEST(RefreshCycle, ListIconsFollowTheRecordsWhileTheAgentRuns) {
    ViewerRig rig;
    rig.MakeAgentBlock();
    rig.Answering(0, 14, ST_ON_BATTERY);
    TMainVantor& w = rig.Open();
    // The sample's device is the member of a parallel group.
    auto icon = [&] { return w.Items().at(0).UPSImage; };
    EXPECT_EQ(icon(), 14);
    w.TimerUpdateListTick();
    EXPECT_EQ(icon(), 17);
    auto* view = w.Control<QListView>("ListViewLocal");
    QPixmap shown = view->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>();
    // The item's number and the picture in the list's model are checked separately, since one
    // could change without the other. QPixmap has no comparison of its own, hence the images.
    EXPECT_EQ(shown.toImage(), ListIcon(17).toImage());
    rig.Header().Running = 0;
    rig.Dev(0).UPSShutStatus.StatusWord = ST_COMM_LOST;
    w.TimerUpdateListTick();
    EXPECT_EQ(icon(), 17) << "nothing changes while the agent is not running";
}

} // namespace
} // namespace viewer_test
