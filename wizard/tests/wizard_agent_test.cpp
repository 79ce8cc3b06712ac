#include "wizard_rig.h"

#include "common/shared_memory.h"
#include "tools/upssim/sim_process.h"

#include <csignal>

using namespace wizard_test;
using agent_test::WaitUntil;

// A first configuration made in four pages, for a device on a line that upssim simulates (the
// pseudo-terminal entered after "OTHER..."), runs the agent: it polls the device and shows it.
TEST(WizardAgentTest, ADeviceSavedOnAFreePortIsPolledByTheAgent) {
    Sandbox();
    ResetDataFolder();
    SimProcess sim;
    const fs::path simDir = Sandbox().root / "sim";
    fs::create_directories(simDir);
    ASSERT_TRUE(sim.Start(UPSSIM_PROGRAM, simDir.string(), {"21:0"}));
    const QString line = QString::fromStdString(sim.SlavePath());
    const int code = RunGuidra({"-i"}, [&](TFormWizard* f) {
        Click(f, "ImageNextPage1");
        Type(f, "EditUPSName", QStringLiteral("Wizard UPS"));
        Choose(f, "ComboBoxPRTKCode", QStringLiteral("KAVOR11201XX"));
        Choose(f, "ComboBoxSerialPort", QStringLiteral("OTHER..."));
        Type(f, "EditSerialPort", line);
        Click(f, "ImageNextPage2");
        Click(f, "ImageNextPage3");
        Click(f, "ImageNextPage4");
        Click(f, "ImageConfirmMain");
        // The agent is started here, as a console run, not restarted through elevation.
        Click(f, "ImageAbortMain");
        Click(f, "ImageCloseMain");
    });
    ASSERT_EQ(code, 1);

    agent_test::AgentProcess agent = Sandbox().Start({"-debug"});
    std::unique_ptr<TSharedMemory> block;
    const bool polled = WaitUntil([&] {
        if (!block) {
            block = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
            if (!block->IsOk()) block.reset();
        }
        if (!block) return false;
        const SM_DEV& dev = *block->GetDevice(0);
        return std::string(dev.Name) == "Wizard UPS" && dev.CommStatus == COMM_OK &&
               dev.DataValid && !sim.Frames().empty();
    });
    EXPECT_TRUE(polled) << ReadFile(Sandbox().Output());
    block.reset();
    ::kill(agent.pid, SIGTERM);
    EXPECT_EQ(agent.Wait(), 0);
    sim.Stop();
}
