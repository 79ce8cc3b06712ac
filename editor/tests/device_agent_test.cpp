// A device saved on the device page is polled by the agent that reads the saved files.
#include "editor_rig.h"

#include "common/shared_memory.h"
#include "tools/upssim/sim_process.h"

#include <QComboBox>
#include <QLineEdit>

using namespace editor_test;
using agent_test::WaitUntil;
using namespace std::chrono_literals;

TEST(DeviceAgentTest, ADeviceOnAnotherPortSavedHereIsPolledByTheAgent) {
    Sandbox();
    ResetDataFolder();
    const fs::path simFolder = Sandbox().root / "sim";
    fs::create_directories(simFolder);
    SimProcess sim;
    ASSERT_TRUE(sim.Start(UPSSIM_PROGRAM, simFolder.string(), {"17:0"}));

    ConfexStart({"-i"});
    auto form = std::make_unique<TFormSetup>();
    TFormSetup* f = form.get();
    f->show();
    Click(f, "ImageConfig");
    ClickRowImage(f, 0, "image_modify");
    ASSERT_EQ(f->FacingPage(), PAGE_DEVICE);
    Find<QLineEdit>(f, "EditDeviceName")->setText("Line Kelta");
    Find<QComboBox>(f, "ComboBoxPRTKCode")->setCurrentIndex(4);
    Find<QComboBox>(f, "ComboBoxSerialPort")->setCurrentIndex(9);
    Find<QLineEdit>(f, "EditSerialPort")->setText(QString::fromStdString(sim.SlavePath()));
    // Nothing in the test may switch the simulated unit off.
    Find<QAbstractButton>(f, "SwitchAcFail")->click();
    Click(f, "ImageSaveDevice");
    ASSERT_EQ(f->FacingPage(), PAGE_CONFIG) << LabelText(f, "LabelErrorDevice").toStdString();
    SaveAsTheMainPageDoes();
    form.reset();
    ConfexEnd();

    agent_test::AgentProcess agent = Sandbox().Start({"-debug"});
    std::unique_ptr<TSharedMemory> block;
    const bool polled = WaitUntil(
        [&] {
            if (!block) block = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
            if (!block->IsOk()) {
                block.reset();
                return false;
            }
            const SM_DEV* dev = block->GetDevice(0);
            return std::string(dev->Name, strnlen(dev->Name, sizeof dev->Name)) == "Line Kelta" &&
                   dev->DataValid && !sim.Frames().empty();
        },
        90s);
    ::kill(agent.pid, SIGTERM);
    agent.Wait();
    EXPECT_TRUE(polled) << ReadFile(Sandbox().Output());
}
