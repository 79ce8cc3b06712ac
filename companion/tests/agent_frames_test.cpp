// The agent's frames as the companion takes them: a table of frames sent on the channel
// against the tray state, its tip and the dialogs. Frames that are not whole never reach the
// form; each such row ends with a frame that does, which proves the earlier one was passed.
#include "companion/form_countdown.h"
#include "companion/form_message.h"
#include "companion/pipe_frames.h"
#include "companion_rig.h"

#include <QLabel>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <optional>

namespace {

using namespace companion_test;

// Length 5, then the value low byte first: 120 becomes 78 00.
Bytes ChangeIcon(std::uint8_t state, std::uint16_t value) {
    return {5, CHANGEICON, state, std::uint8_t(value & 0xFF), std::uint8_t(value >> 8)};
}
Bytes Countdown(std::uint16_t seconds) {
    return {4, MEX_COUNTDOWN, std::uint8_t(seconds & 0xFF), std::uint8_t(seconds >> 8)};
}
Bytes Message(const std::string& text, std::uint8_t entry = 1, std::uint8_t count = 20) {
    std::string bytes = std::string(1, char(text.size() + 10)) + char(MEX_MESSAGE) + text +
                        std::string{5, 3, 126, 7, 8, 9, char(entry), char(count)};
    return Bytes(bytes.begin(), bytes.end());
}
// Its state differs from the TRAY_NORMAL a form starts with, so seeing it shown proves that this
// frame arrived.
const Bytes ALARM = ChangeIcon(TRAY_ALARM, 0); // a whole frame that follows a dropped one

struct FRAME_CASE {
    const char* Name;
    std::vector<Bytes> Frames;
    // Counts whole frames even when the form ignores them: unknown kind 99 is dispatched, a short
    // CHANGEICON is not.
    int Dispatched; // frames that reach the form
    int Shown;      // the tray state shown afterwards
    // A function, so the expected text is looked up when the row is checked.
    std::function<QString()> Tip;
    int Countdown = -1; // the dialog's seconds; -1 no dialog
    std::optional<QString> MessageText = {};
    QString MessageNumber = {};
};

QString Long(std::size_t n) {
    return QString(qsizetype(n), QChar('x'));
}

TEST(AgentFrames, TrayStateTipAndDialogs) {
    LoadCompanionSettings();
    // 300 bytes in all, more than a frame can be; the Length byte wraps to 44 and does not match
    // either.
    Bytes tooLong = Message(std::string(290, 'y'));
    Bytes lengthPastEnd = Message("twenty bytes of text");
    // The frame is 30 bytes long but now claims 50, so a reader trusting Length would run past
    // what arrived.
    lengthPastEnd[0] = 50;
    // The opposite mismatch: Length stays 4 while 5 bytes are sent.
    Bytes trailing = Countdown(20);
    trailing.push_back(0);
    // The rows fall into two groups. In the first, each frame is whole and reaches the form, which
    // may still do nothing with it: state 6, a countdown of 0 and a message of Length 10 are all
    // dispatched without effect. In the second, the bad frame must vanish in the pipe thread,
    // leaving only ALARM to be counted.
    const std::vector<FRAME_CASE> cases = {
        {"on battery with the seconds",
         {ChangeIcon(TRAY_ONBATTERY, 120)},
         1,
         TRAY_ONBATTERY,
         [] { return Txt(108) + " 120 " + Txt(109); }},
        {"on battery without a planned shutdown",
         {ChangeIcon(TRAY_ONBATTERY, 0xFFFF)},
         1,
         TRAY_ONBATTERY,
         [] { return Txt(110); }},
        {"link lost", {ChangeIcon(TRAY_COMMLOST, 0)}, 1, TRAY_COMMLOST, [] { return Txt(15); }},
        {"state 6 changes nothing",
         {ChangeIcon(TRAY_COMMLOST, 0), ChangeIcon(6, 0)},
         2,
         TRAY_COMMLOST,
         [] { return Txt(15); }},
        {"a countdown of 0 opens nothing", {Countdown(0)}, 1, TRAY_NORMAL, [] { return Txt(71); }},
        {"countdown", {Countdown(20)}, 1, TRAY_NORMAL, [] { return Txt(71); }, 20},
        {"two countdowns, one dialog",
         {Countdown(20), Countdown(7)},
         2,
         TRAY_NORMAL,
         [] { return Txt(71); },
         7},
        {"empty message shows nothing", {Message("")}, 1, TRAY_NORMAL, [] { return Txt(71); }},
        {"longest message",
         {Message(std::string(245, 'x'), 2, 20)},
         1,
         TRAY_NORMAL,
         [] { return Txt(71); },
         -1,
         Long(245),
         "2/20"},
        {"bytes that are not UTF-8 are replaced",
         {Message("Batt\xffry")},
         1,
         TRAY_NORMAL,
         [] { return Txt(71); },
         -1,
         QString::fromUtf8("Batt\xef\xbf\xbdry"),
         "1/20"},
        {"unknown kind", {{2, 99}, ALARM}, 2, TRAY_ALARM, [] { return Txt(32); }},
        // Dropped before the form: each would change the state or open a dialog.
        {"short CHANGEICON",
         {{4, CHANGEICON, TRAY_COMMLOST, 0}, ALARM},
         1,
         TRAY_ALARM,
         [] { return Txt(32); }},
        {"short countdown", {{3, MEX_COUNTDOWN, 20}, ALARM}, 1, TRAY_ALARM, [] { return Txt(32); }},
        {"Length past what arrived", {lengthPastEnd, ALARM}, 1, TRAY_ALARM, [] { return Txt(32); }},
        {"bytes after Length", {trailing, ALARM}, 1, TRAY_ALARM, [] { return Txt(32); }},
        {"longer than a frame", {tooLong, ALARM}, 1, TRAY_ALARM, [] { return Txt(32); }},
        {"empty", {{}, ALARM}, 1, TRAY_ALARM, [] { return Txt(32); }},
        {"the companion's own kind",
         {{2, MEX_CANCELCOUNTDOWN}, ALARM},
         1,
         TRAY_ALARM,
         [] { return Txt(32); }},
    };
    for (const FRAME_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        // Built anew for each row, so the tray state and the dispatch count start afresh.
        FrameRig rig;
        for (const Bytes& frame : c.Frames) rig.Send(frame);
        // The count alone would not prove a drop: if a short CHANGEICON got through first, a wait
        // for 1 would be met by it. The state check below tells the two apart, since that frame
        // would show TRAY_COMMLOST instead of TRAY_ALARM.
        ASSERT_TRUE(rig.WaitDispatched(c.Dispatched));
        // Lets events still queued run before the dialogs and the tip are looked at.
        QApplication::processEvents();
        EXPECT_EQ(rig.dispatched, c.Dispatched);
        EXPECT_EQ(rig.form->ShownTrayState(), c.Shown);
        EXPECT_EQ(rig.form->TrayIcon()->toolTip(), c.Tip());
        auto countdowns = Windows<TFormCountdown>();
        // An ASSERT, because the checks that follow index element 0. Two countdown frames must
        // still give one window, holding the later value, 7.
        ASSERT_EQ(countdowns.size(), c.Countdown < 0 ? 0u : 1u);
        if (c.Countdown >= 0) {
            EXPECT_EQ(countdowns[0]->GetRemaining(), c.Countdown);
            EXPECT_EQ(countdowns[0]->findChild<QLabel*>("LabelMessageText")->text(),
                      QString::number(c.Countdown));
            EXPECT_TRUE(countdowns[0]->isVisible());
        }
        auto messages = Windows<TFormMessage>();
        // No expected text means no dialog may exist, which is how the empty message differs from
        // one shown with blank text.
        ASSERT_EQ(messages.size(), c.MessageText ? 1u : 0u);
        if (c.MessageText) {
            EXPECT_EQ(messages[0]->findChild<QLabel*>("LabelMessageText")->text(), *c.MessageText);
            EXPECT_EQ(messages[0]->findChild<QLineEdit*>("EditMessageNumber")->text(),
                      c.MessageNumber);
            EXPECT_EQ(messages[0]->findChild<QLineEdit*>("EditDateAndTime")->text(),
                      "05.03.2026 07:08:09");
        }
    }
}

// After MEX_ABORTAPP the pipe thread ends and the icon is gone; later frames change nothing.
TEST(AgentFrames, AbortAppEndsThePipeThread) {
    LoadCompanionSettings();
    FrameRig rig;
    rig.Send(ChangeIcon(TRAY_ALARM, 0));
    rig.Send({2, MEX_ABORTAPP});
    ASSERT_TRUE(rig.WaitDispatched(2));
    // The thread ends only after its hand-over of MEX_ABORTAPP is over, so the test keeps the
    // GUI's events running while it waits.
    EXPECT_TRUE(PumpUntil([&] { return !rig.pipe->Running(); }));
    EXPECT_FALSE(rig.form->TrayIcon()->isVisible());
    rig.Send(ChangeIcon(TRAY_COMMLOST, 0));
    // The condition is never true, so events are pumped for the full 200 ms, giving a frame
    // wrongly read time to show up in the count.
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(rig.dispatched, 2);
    // The last state is kept although the icon is gone; TRAY_COMMLOST here would mean that the
    // late frame was acted on.
    EXPECT_EQ(rig.form->ShownTrayState(), TRAY_ALARM);
}

// The requests the companion writes: each kind's frame, the delay whole up to 65535.
TEST(AgentFrames, RequestFrames) {
    struct Case {
        std::uint8_t Kind;
        REQUEST_VALUES Values;
        Bytes Frame;
    };
    // The delays show the byte order and the upper limit: 300 gives 2C 01 and 65535 gives FF FF,
    // with nothing cut off. MEX_MESSAGEREAD carries just the tray state, and the kinds of two
    // bytes carry no values.
    const Case cases[] = {
        {MEX_SHUTDOWN, {300, 1, 1, 0}, {6, 0xA0, 0x2C, 0x01, 1, 1}},
        {MEX_SHUTDOWN, {65535, 1, 0, 0}, {6, 0xA0, 0xFF, 0xFF, 1, 0}},
        {MEX_CANCELCOUNTDOWN, {}, {2, 0xC0}},
        {MEX_MESSAGEREAD, {0, 0, 0, TRAY_ONBATTERY}, {3, 0xD0, 3}},
        {MEX_STOPAGENT, {}, {2, 0xE0}},
        {MEX_LOGOFF, {}, {2, 0xF0}},
        {CHANGEICON, {}, {}}, // not the companion's to send
    };
    // For CHANGEICON the expected frame is empty, the result that makes PipeClient::RequestSend
    // queue nothing.
    for (const Case& c : cases) EXPECT_EQ(ComposeRequest(c.Kind, c.Values), c.Frame);
}

} // namespace
