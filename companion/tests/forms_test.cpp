// The forms on a connection of the test's own: the countdown's ticks and the tray icon's
// blinking, the message dialog's close, the two OEMMode bits and the Close item.
#include "common/config/ini_structure.h"
#include "companion/form_countdown.h"
#include "companion/form_message.h"
#include "companion_rig.h"
#include "gui/picture_button.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

using namespace companion_test;
using namespace std::chrono_literals;

// How long a test waits before it takes silence as proof that nothing was sent. A passing test
// spends this time in full.
constexpr auto NOTHING_COMES = 300ms;

class FormsTest : public ::testing::Test {
  protected:
    // A fatal failure in here makes gtest skip the test's body, so no form is built on missing
    // texts.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(LoadCompanionSettings()); }
    // INI is shared by the whole test program, so a mode set by one test would otherwise reach the
    // next.
    void TearDown() override { INI.System.OEMMode = 0; }
};

TEST_F(FormsTest, CountdownBlinksBetweenItsIconAndTheState) {
    FrameRig rig;
    // The first byte of a frame is its whole length, itself included: 5 here, 4 for the countdown
    // below.
    rig.Send({5, CHANGEICON, TRAY_ONBATTERY, 120, 0});
    rig.Send({4, MEX_COUNTDOWN, 20, 0});
    ASSERT_TRUE(rig.WaitDispatched(2));
    TFormCountdown* countdown = Windows<TFormCountdown>().at(0);
    QSystemTrayIcon* tray = rig.form->TrayIcon();

    // The tick is called directly and no events are pumped between the calls, so the count does
    // not depend on real time: 20 becomes 19, 18 and 17.
    countdown->TimerCountdownTimer();
    EXPECT_EQ(countdown->GetRemaining(), 19);
    EXPECT_EQ(rig.form->ShownTrayState(), TRAY_COUNTDOWN);
    EXPECT_EQ(tray->toolTip(), Txt(69) + " 19 " + Txt(70));
    // The countdown icon is only shown, never remembered.
    EXPECT_EQ(rig.form->GetTrayState(), TRAY_ONBATTERY);

    countdown->TimerCountdownTimer();
    EXPECT_EQ(countdown->GetRemaining(), 18);
    EXPECT_EQ(rig.form->ShownTrayState(), TRAY_ONBATTERY);
    // On the state's half of the blink the tip carries the countdown's 18 seconds, not the 120
    // that came with the state.
    EXPECT_EQ(tray->toolTip(), Txt(108) + " 18 " + Txt(109));

    // A third tick brings the countdown icon back, so the abort arrives on the half of the blink
    // where the tray has to be restored.
    countdown->TimerCountdownTimer();
    ASSERT_EQ(rig.form->ShownTrayState(), TRAY_COUNTDOWN);
    rig.Send({2, MEX_ABORTCOUNTDOWN});
    ASSERT_TRUE(rig.WaitDispatched(3));
    EXPECT_TRUE(Windows<TFormCountdown>().empty());
    EXPECT_EQ(rig.form->ShownTrayState(), TRAY_ONBATTERY);
}

TEST_F(FormsTest, CountdownStaysAtZeroUntilTheAgentEndsIt) {
    FrameRig rig;
    rig.Send({4, MEX_COUNTDOWN, 1, 0});
    ASSERT_TRUE(rig.WaitDispatched(1));
    TFormCountdown* countdown = Windows<TFormCountdown>().at(0);
    countdown->TimerCountdownTimer();
    // The first tick takes 1 to 0 and the second must not go below it. Two ticks also end on the
    // state's half of the blink, hence the normal icon.
    countdown->TimerCountdownTimer();
    EXPECT_EQ(countdown->GetRemaining(), 0);
    EXPECT_EQ(rig.form->ShownTrayState(), TRAY_NORMAL);
    // The countdown refuses to close; only the agent's abort frame takes it away.
    countdown->close();
    EXPECT_TRUE(countdown->isVisible());
}

// Closing the message dialog hides it without acknowledging; the next message shows it again.
TEST_F(FormsTest, ClosedMessageDialogComesBackWithTheNextMessage) {
    FrameRig rig;
    Bytes message = {13, MEX_MESSAGE, 'o', 'n', 'e', 1, 1, 126, 0, 0, 0, 1, 20};
    rig.Send(message);
    ASSERT_TRUE(rig.WaitDispatched(1));
    TFormMessage* dialog = Windows<TFormMessage>().at(0);
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    // An acknowledgement would arrive here as a request.
    EXPECT_TRUE(rig.Request(NOTHING_COMES).empty());
    rig.Send(message);
    ASSERT_TRUE(rig.WaitDispatched(2));
    EXPECT_TRUE(dialog->isVisible());
    // The pointer is still valid and there is one window, so the dialog was reused and not built a
    // second time.
    EXPECT_EQ(Windows<TFormMessage>().size(), 1u);
}

TEST_F(FormsTest, OemModeHidesTheMenuButAboutAndTheCountdownCancel) {
    struct Case {
        int OemMode;
        std::vector<std::string> Visible;
        bool CancelShown;
    };
    // In menu order, separators included, because the vectors are compared element by element.
    const std::vector<std::string> all = {"ItemMonitorMenu", "N2", "ItemMenuSetup", "N3",
                                          "ItemMenuShut",    "N4", "ItemMenuAbout", "N5",
                                          "ItemMenuClose"};
    // Bit 0x04 reduces the menu to About and bit 0x08 hides the countdown's cancel image; 0x0C
    // sets both, which shows that they work independently.
    const Case cases[] = {{0, all, true},
                          {0x04, {"ItemMenuAbout"}, true},
                          {0x08, all, false},
                          {0x0C, {"ItemMenuAbout"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.OemMode);
        // Set before the rig builds the form, so the mode is in place whenever the menu or the
        // countdown reads it.
        INI.System.OEMMode = std::uint8_t(c.OemMode);
        FrameRig rig;
        std::vector<std::string> visible;
        for (QAction* action : rig.form->Menu()->actions())
            if (action->isVisible()) visible.push_back(action->objectName().toStdString());
        EXPECT_EQ(visible, c.Visible);
        rig.Send({4, MEX_COUNTDOWN, 30, 0});
        ASSERT_TRUE(rig.WaitDispatched(1));
        auto* cancel = Windows<TFormCountdown>().at(0)->findChild<PictureButton*>("ImageNotSave");
        EXPECT_EQ(cancel->isVisible(), c.CancelShown);
    }
}

TEST_F(FormsTest, CloseWithoutDebugOnlyTellsWhy) {
    FrameRig rig;
    // The rig's default options have debug off, so the click ends in a plain notice and no request
    // follows.
    EXPECT_EQ(AnswerBox([&] { rig.form->ItemMenuCloseClick(); }), Txt(78));
    EXPECT_TRUE(rig.Request(NOTHING_COMES).empty());
}

// The request form has no close button; a window manager's close cancels it like its cancel
// image, so the menu item opens it again rather than only beeping.
TEST_F(FormsTest, ClosedRequestFormOpensAgain) {
    FrameRig rig;
    rig.form->ItemMenuShutClick();
    ASSERT_TRUE(rig.form->isVisible());
    rig.form->close();
    EXPECT_FALSE(rig.form->isVisible());
    rig.form->ItemMenuShutClick();
    EXPECT_TRUE(rig.form->isVisible());
}

// Programs start from the companion's own folder by their full path, never from the PATH.
TEST_F(FormsTest, MissingProgramIsReported) {
    FrameRig rig;
    // AnswerBox returns an empty string when no box appears, so a program that did start would
    // fail the comparison.
    EXPECT_EQ(AnswerBox([&] { rig.form->ItemMonitorMenuClick(); }),
              "Errore in apertura processo 2 vantor");
    EXPECT_EQ(AnswerBox([&] { rig.form->ItemMenuSetupClick(); }),
              "Errore in apertura processo 2 confex");
}

TEST_F(FormsTest, AboutNamesTheVersionAndTheLanguageFile) {
    FrameRig rig;
    QString about = AnswerBox([&] { rig.form->ItemMenuAboutClick(); });
    // Both versions are spelled out, so a new program version or language file needs this line
    // changed as well.
    EXPECT_EQ(about, "Warden Version 6.3.0   LangFile: 6.3.0 English");
}

} // namespace
