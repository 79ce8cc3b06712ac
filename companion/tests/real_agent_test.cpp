// The companion in process beside the real agent: wardsvc as a service run on a UPS that
// upssim simulates, with the mock logind (no sessions, so the agent starts no companion of
// its own). The tray tip follows the battery, the countdown counts and its cancel reaches the
// UPS, and a request for a shutdown at once reaches logind, unless logind says no.
#include "agent/tests/agent_process.h"
#include "companion/form_countdown.h"
#include "companion/wardusr_main.h"
#include "companion_rig.h"
#include "gui/picture_button.h"
#include "tests/rig/mock_logind.h"
#include "tools/upssim/line_config.h"
#include "tools/upssim/sim_process.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTest>
#include <algorithm>
#include <fstream>

namespace {

using namespace companion_test;
using agent_test::ReadFile;

class RealAgent : public ::testing::Test {
  protected:
    void TearDown() override {
        companion.reset();
        if (agent.pid > 0 && agent.status < 0) {
            ::kill(agent.pid, SIGTERM);
            agent.Wait();
        }
        sim.Stop();
        logind.reset();
        ::unsetenv("KESTREL_INSTANCE");
        ::unsetenv("KESTREL_RUNTIME_DIR");
    }

    void Start(const std::string& canPowerOff) {
        UseCompanionDataFolder();
        logind = std::make_unique<MockLogind>(box.root.string(), canPowerOff);
        ASSERT_EQ(logind->Error(), "");
        box.env["DBUS_SYSTEM_BUS_ADDRESS"] = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        fs::create_directories(box.root / "sim");
        ASSERT_TRUE(sim.Start(UPSSIM_PROGRAM, (box.root / "sim").string(), {"17:0"}));
        fs::path ini = box.DataFolder() / "kestrel.ini";
        std::string text = ReadFile(ini);
        // On battery the system shutdown is due a minute later.
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"UPS_00/Type", "\"KELTA1000000\""},
                 {"UPS_00/Port", "\"" + sim.SlavePath() + "\""},
                 {"UPS_00/SystemShutDelayAllow", "1"},
                 {"UPS_00/SystemShutdownDelay", "1"},
                 {"System/ShutdownType", "1"},
                 {"System/DeviceActions", "0"}})
            ASSERT_TRUE(SetIniKey(text, key, value)) << key;
        std::ofstream(ini, std::ios::binary) << text;
        std::ofstream(box.DataFolder() / "ups_shut.bat") << "#!/bin/sh\n";
        fs::permissions(box.DataFolder() / "ups_shut.bat", fs::perms(0755));
        agent = box.Start({});
        ::setenv("KESTREL_INSTANCE", box.instance.c_str(), 1);
        ::setenv("KESTREL_RUNTIME_DIR", box.RuntimeFolder().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", box.root.c_str(), 1);
        ASSERT_TRUE(agent_test::WaitUntil([&] {
            return fs::exists(box.RuntimeFolder() / PIPE_NAME);
        })) << ReadFile(box.Output());
        companion = std::make_unique<Companion>(std::vector<std::string>{"-nt", "-s"});
        ASSERT_EQ(companion->StartUp(), COMPANION_RUNS);
        form = companion->CreateMainForm();
    }

    // hex: a frame as upssim logs it, "43 53 0D".
    bool SimSaw(const std::string& hex) {
        auto frames = sim.Frames();
        return std::find(frames.begin(), frames.end(), hex) != frames.end();
    }
    void RequestShutdownNow() {
        form->ItemMenuShutClick();
        form->findChild<QCheckBox*>("SwitchSystemShutdown")->setChecked(true);
        form->findChild<QLineEdit*>("EditSystemShutdown")->setText("0");
        shown = AnswerBox([&] {
            QTest::mouseClick(form->findChild<PictureButton*>("ImageSave"), Qt::LeftButton);
        });
    }

    agent_test::AgentSandbox box;
    std::unique_ptr<MockLogind> logind;
    SimProcess sim;
    agent_test::AgentProcess agent;
    std::unique_ptr<Companion> companion;
    TFormShutdown* form = nullptr;
    QString shown;
};

TEST_F(RealAgent, BatteryCountdownCancelAndShutdownRequest) {
    ASSERT_NO_FATAL_FAILURE(Start("yes"));
    ASSERT_EQ(sim.Control("set 1 battery on"), "ok");
    // Text 108, the seconds until the shutdown, text 109.
    const QString before = Txt(108) + " ", after = " " + Txt(109);
    QString tip;
    ASSERT_TRUE(PumpUntil([&] {
        tip = form->TrayIcon()->toolTip();
        return tip.startsWith(before) && tip.endsWith(after);
    })) << tip.toStdString();
    bool number = false;
    tip.mid(before.size(), tip.size() - before.size() - after.size()).toInt(&number);
    EXPECT_TRUE(number) << tip.toStdString();

    TFormCountdown* countdown = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !Windows<TFormCountdown>().empty() && (countdown = Windows<TFormCountdown>()[0]);
        },
        std::chrono::seconds(90)))
        << ReadFile(box.Output());
    int first = countdown->GetRemaining();
    EXPECT_TRUE(PumpUntil([&] { return countdown->GetRemaining() < first; }));
    QTest::mouseClick(countdown->findChild<PictureButton*>("ImageNotSave"), Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return SimSaw("43 53 0D") /* the cancel, "CS\r" */; }));
    EXPECT_TRUE(PumpUntil([] { return Windows<TFormCountdown>().empty(); }));

    ASSERT_EQ(sim.Control("set 1 battery off"), "ok");
    RequestShutdownNow();
    EXPECT_EQ(shown, "");
    EXPECT_TRUE(logind->WaitForLog("PowerOff False")) << ReadFile(box.Output());
}

TEST_F(RealAgent, NoShutdownRightNoCall) {
    ASSERT_NO_FATAL_FAILURE(Start("no"));
    RequestShutdownNow();
    EXPECT_EQ(shown, Txt(115));
    EXPECT_TRUE(logind->WaitForLog("CanPowerOff"));
    // Nothing comes: a short look at the mock's log.
    PumpUntil([] { return false; }, std::chrono::seconds(2));
    EXPECT_EQ(logind->Log().find(" PowerOff "), std::string::npos) << logind->Log();
}

} // namespace
