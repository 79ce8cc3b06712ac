// The companion in process beside a real pipe server in the test's own folders: its start-up
// reaches the server, and the user's cancel, acknowledgement, shutdown request, Close and the
// session's end reach the agent's hooks. The shutdown right comes from the mock logind.
#include "agent/tests/agent_process.h"
#include "agent/tests/companion_client.h"
#include "common/block/shared_memory.h"
#include "common/debug_print.h"
#include "companion/companion_trace.h"
#include "companion/form_countdown.h"
#include "companion/form_message.h"
#include "companion/wardusr_main.h"
#include "companion_rig.h"
#include "gui/picture_button.h"
#include "platform/posix_shm.h"
#include "tests/rig/mock_logind.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTest>
#include <mutex>

namespace {

using namespace companion_test;
using namespace std::chrono_literals;

// What the agent was asked to do, recorded on the server's reader thread.
struct AGENT_RECORD {
    // The hooks write on the server's thread while the test polls, so the fields are reached
    // through Add, Push and Get.
    std::mutex Lock;
    int Cancels = 0;
    int ShutdownsNow = 0;
    int Stops = 0;
    std::vector<int> Countdowns;
    std::vector<int> DeviceOffs;

    // Each hook keeps a pointer to this record, which therefore must stay in place until the
    // server has stopped.
    PIPE_HOOKS Hooks() {
        PIPE_HOOKS hooks;
        hooks.CancelCountdown = [this] { Add(Cancels); };
        hooks.ShutdownNow = [this] { Add(ShutdownsNow); };
        hooks.StopAgent = [this] { Add(Stops); };
        hooks.CommandedCountdown = [this](std::uint16_t d) { Push(Countdowns, d); };
        hooks.LocalUpsOff = [this](std::uint16_t d) { Push(DeviceOffs, d); };
        return hooks;
    }
    void Add(int& n) {
        std::lock_guard guard(Lock);
        ++n;
    }
    void Push(std::vector<int>& list, int value) {
        std::lock_guard guard(Lock);
        list.push_back(value);
    }
    // Returns a copy made while the lock is held, so the caller can compare a whole list without a
    // hook changing it midway.
    template <class T> T Get(const T& field) {
        std::lock_guard guard(Lock);
        return field;
    }
};

// Joins both ends in one process: a real PipeServer whose hooks fill the record, and a real
// Companion connected to it. Tests push frames from the server side or click in the companion's
// windows, then pump events until the effect shows at the other end. Serve() builds the chain from
// the folders up and TearDown() takes it apart from the companion down. A derived fixture changes
// logind's answer by overriding SetUp().
class ServedCompanion : public ::testing::Test {
  protected:
    void SetUp() override { Serve("yes"); }
    void TearDown() override {
        // The companion goes while its server still runs, and the server goes before the shared
        // memory it refers to.
        companion.reset();
        // Null when Serve() failed at an earlier assertion.
        if (server) server->Stop();
        server.reset();
        sm.reset();
        ShmRemove(SharedMemoryName());
        logind.reset();
        Debug = savedDebug;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The agent's side with logind answering canPowerOff, then the companion connected to it.
    void Serve(const std::string& canPowerOff) {
        UseCompanionDataFolder();
        // Saved before the first assertion, so TearDown() restores the right state even when
        // Serve() stops early.
        savedDebug = Debug;
        Debug.ConsoleRun = true; // MEX_STOPAGENT stops only a console run
        dir = UseOwnFolders("wardusr");
        ASSERT_FALSE(dir.empty());
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        ::setenv("XDG_SESSION_ID", "s1", 1);
        logind = std::make_unique<MockLogind>(dir, canPowerOff);
        ASSERT_EQ(logind->Error(), "");
        sm = std::make_unique<TSharedMemory>(SM_MODE_CREATE);
        ASSERT_TRUE(sm->IsOk());
        sm->GetHeader()->Running = 1;
        sm->GetHeader()->Countdown = -1; // none runs
        // The server takes the block by reference, so the block is created and filled in first.
        server = std::make_unique<PipeServer>(*sm, record.Hooks());
        ASSERT_EQ(server->Start(), 0);
        // With -m the companion does not count as launched by the shell user, and -debug in the
        // third place turns on the debug behaviour that the log and Close tests depend on.
        companion = std::make_unique<Companion>(std::vector<std::string>{"-nt", "-m", "-debug"});
        ASSERT_EQ(companion->StartUp(), COMPANION_RUNS);
        form = companion->CreateMainForm();
        // A test may send a frame as its first step, so set-up ends only when the server counts
        // the companion as connected.
        ASSERT_TRUE(PumpUntil([&] { return server->ConnectedCount() == 1; }));
    }

    // Waits until the first window of the class is visible. Returns null when PumpUntil's limit of
    // 30 seconds passes, so callers check the result before using it.
    template <class Form> Form* WaitWindow() {
        Form* found = nullptr;
        PumpUntil([&] {
            auto windows = Windows<Form>();
            found = windows.empty() || !windows[0]->isVisible() ? nullptr : windows[0];
            return found != nullptr;
        });
        return found;
    }
    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    QString MessageText(TFormMessage* dialog) {
        return dialog->findChild<QLabel*>("LabelMessageText")->text();
    }

    // The request form filled in and sent; the text of the box it showed ("" none).
    QString Request(bool systemShutdown, bool deviceOff, const QString& delay) {
        form->ItemMenuShutClick();
        form->findChild<QCheckBox*>("SwitchSystemShutdown")->setChecked(systemShutdown);
        form->findChild<QCheckBox*>("SwitchDeviceShutdown")->setChecked(deviceOff);
        // The delay comes after the switch, because switching on fills in 60. With the switch off
        // the field is cleared and disabled, so there is nothing to type into.
        if (systemShutdown) form->findChild<QLineEdit*>("EditSystemShutdown")->setText(delay);
        return AnswerBox([&] { Click(form->findChild<PictureButton*>("ImageSave")); });
    }

    DEBUG_STATE savedDebug;
    std::string dir;
    std::unique_ptr<MockLogind> logind;
    std::unique_ptr<TSharedMemory> sm;
    // Declared before the server, whose hooks point into it, so it also outlives the server when
    // members are destroyed.
    AGENT_RECORD record;
    std::unique_ptr<PipeServer> server;
    std::unique_ptr<Companion> companion;
    // Belongs to the companion and must not be used once the companion is reset or its session has
    // ended.
    TFormShutdown* form = nullptr;
};

TEST_F(ServedCompanion, TrayStateFromTheServer) {
    server->PipeSendChangeIcon(TRAY_ONBATTERY, 95);
    EXPECT_TRUE(PumpUntil([&] { return form->ShownTrayState() == TRAY_ONBATTERY; }));
    EXPECT_EQ(form->TrayIcon()->toolTip(), Txt(108) + " 95 " + Txt(109));
}

// A "-debug" run traces into the user's own log once the agent's block is mapped.
TEST_F(ServedCompanion, TracesIntoTheUsersLog) {
    std::string log = DataFolder() + CompanionLogName(CompanionUser());
    EXPECT_TRUE(PumpUntil([&] {
        // The leading newline ties the match to the start of a line that has another before it.
        return agent_test::ReadFile(log).find("\nInstanceThread started") != std::string::npos;
    })) << log;
}

TEST_F(ServedCompanion, CancelPressedTwiceSendsTwoFrames) {
    server->PipeSendCountdown(30);
    TFormCountdown* countdown = WaitWindow<TFormCountdown>();
    ASSERT_NE(countdown, nullptr);
    auto* cancel = countdown->findChild<PictureButton*>("ImageNotSave");
    // A click neither closes the countdown nor disables the image, so the second one counts too.
    // The window goes only when the server's abort arrives.
    Click(cancel);
    Click(cancel);
    EXPECT_TRUE(PumpUntil([&] { return record.Get(record.Cancels) == 2; }));
    server->PipeSendAbortCountdown();
    EXPECT_TRUE(PumpUntil([] { return Windows<TFormCountdown>().empty(); }));
}

TEST_F(ServedCompanion, AcknowledgeBringsTheNextMessageThenTheEnd) {
    // Put straight into the shared block without a frame; only the newer message is announced, and
    // it is the one shown first.
    ASSERT_GE(sm->AddMessage("Older message", 1), 0);
    ASSERT_EQ(server->PipeShowMessage("Newer message"), 0);
    TFormMessage* dialog = WaitWindow<TFormMessage>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(MessageText(dialog), "Newer message");
    EXPECT_EQ(dialog->findChild<QLineEdit*>("EditMessageNumber")->text(), "2/20");
    auto* acknowledge = dialog->findChild<PictureButton*>("ImageNotSave");
    Click(acknowledge);
    // The same dialog gets the new text, which is why the pointers found earlier stay good until
    // the last acknowledgement removes the window.
    EXPECT_TRUE(PumpUntil([&] { return MessageText(dialog) == "Older message"; }));
    EXPECT_EQ(Windows<TFormMessage>().size(), 1u);
    Click(acknowledge);
    EXPECT_TRUE(PumpUntil([] { return Windows<TFormMessage>().empty(); }));
}

// Refused requests send nothing: the one sent last arrives alone.
TEST_F(ServedCompanion, RequestFormRules) {
    form->ItemMenuShutClick();
    auto* onOff = form->findChild<QCheckBox*>("SwitchSystemShutdown");
    auto* delay = form->findChild<QLineEdit*>("EditSystemShutdown");
    auto* deviceGroup = form->findChild<QWidget*>("GroupBoxDeviceShutdown");
    onOff->setChecked(true);
    EXPECT_EQ(delay->text(), "60");
    EXPECT_TRUE(delay->isEnabled() && deviceGroup->isEnabled());
    EXPECT_TRUE(form->findChild<QWidget*>("CalloutSystemShutdown")->isVisible());
    // Switching off empties the delay and disables it together with the device group, so a device
    // cannot be switched off without a system shutdown.
    onOff->setChecked(false);
    EXPECT_EQ(delay->text(), "");
    EXPECT_FALSE(delay->isEnabled() || deviceGroup->isEnabled());

    struct Case {
        bool On;
        QString Delay;
        QString Box;
    };
    // An empty delay with the switch on has a text of its own. With the switch off the empty field
    // fails as a number instead, and the last case lies one above the largest 16-bit value, 65535.
    const Case refused[] = {
        {true, "", Txt(153)},
        {false, "", "'' is not a valid integer value"},
        {true, "abc", "'abc' is not a valid integer value"},
        {true, "-1", "'-1' is not a valid integer value"},
        {true, "65536", "'65536' is not a valid integer value"}, // never wrapped by 256
    };
    for (const Case& c : refused) EXPECT_EQ(Request(c.On, false, c.Delay), c.Box);
    EXPECT_EQ(Request(true, true, "300"), "");
    EXPECT_TRUE(PumpUntil([&] { return !record.Get(record.Countdowns).empty(); }));
    // Exactly one entry shows that no refused request got through, and 300 that the delay keeps
    // both its bytes; the low byte alone would be 44.
    EXPECT_EQ(record.Get(record.Countdowns), std::vector<int>{300});
    EXPECT_EQ(record.Get(record.DeviceOffs), std::vector<int>{300});
    // The form stays after sending; a delay of 0 is the shutdown at once.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Request(true, false, "0"), "");
    EXPECT_TRUE(PumpUntil([&] { return record.Get(record.ShutdownsNow) == 1; }));
    // Still the one entry from before: this request left the device switch off.
    EXPECT_EQ(record.Get(record.DeviceOffs).size(), 1u);
}

TEST_F(ServedCompanion, CloseInADebugRunStopsAConsoleAgent) {
    // Answering No must send nothing. A stop sent here by mistake would show up in the count
    // below.
    EXPECT_EQ(AnswerBox([&] { form->ItemMenuCloseClick(); }, QMessageBox::No), Txt(58));
    EXPECT_EQ(AnswerBox([&] { form->ItemMenuCloseClick(); }, QMessageBox::Yes), Txt(58));
    EXPECT_TRUE(PumpUntil([&] { return record.Get(record.Stops) == 1; }));
    // The wait above ends at the first stop, so events are pumped a little longer to let a second
    // one show itself.
    PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(record.Get(record.Stops), 1);
}

TEST_F(ServedCompanion, SessionEndLogsOffFromTheAgent) {
    companion->EndSession();
    // The log-off has to reach the server within ten seconds, after which no client is counted any
    // more.
    EXPECT_TRUE(server->WaitLogoffOk(10000));
    EXPECT_EQ(server->ConnectedCount(), 0);
    // The main form is destroyed with the session, so the fixture's form pointer is dead from here
    // on.
    EXPECT_EQ(companion->MainForm(), nullptr);
    companion->End(); // the message loop's end finds nothing left to do
}

// Runs the same set-up with logind answering "challenge" in place of "yes".
class UnprivilegedCompanion : public ServedCompanion {
  protected:
    void SetUp() override { Serve("challenge"); }
};

// A right that needs a password is no right: text 115 and no request; the next frame the
// companion writes arrives alone.
TEST_F(UnprivilegedCompanion, NoShutdownRightSendsNothing) {
    EXPECT_EQ(Request(true, true, "0"), Txt(115));
    // The Close request serves as a marker. Frames on one connection arrive in order, so once the
    // stop is recorded, anything sent before it would have been recorded as well, and the empty
    // counts below are proof without a timed wait.
    AnswerBox([&] { form->ItemMenuCloseClick(); }, QMessageBox::Yes);
    EXPECT_TRUE(PumpUntil([&] { return record.Get(record.Stops) == 1; }));
    EXPECT_EQ(record.Get(record.ShutdownsNow), 0);
    EXPECT_TRUE(record.Get(record.DeviceOffs).empty());
}

} // namespace
