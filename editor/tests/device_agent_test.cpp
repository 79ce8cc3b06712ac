// A device saved on the device page is polled by the agent that reads the saved files.
#include "editor_rig.h"

#include "common/block/shared_memory.h"
#include "tools/upssim/sim_process.h"

#include <QComboBox>
#include <QLineEdit>

using namespace editor_test;
using agent_test::WaitUntil;
using namespace std::chrono_literals;

namespace {

// strnlen bounds the read to the field, so a name that fills it without a terminator still ends
// there.
std::string BlockName(const TSharedMemory& block, int d) {
    const SM_DEV* dev = block.GetDevice(d);
    return std::string(dev->Name, strnlen(dev->Name, sizeof dev->Name));
}

// Runs the agent on the saved files until its block names the devices, then stops it.
void ExpectBlockDevices(const std::vector<std::string>& names) {
    agent_test::AgentProcess agent = Sandbox().Start({"-debug"});
    std::unique_ptr<TSharedMemory> block;
    const bool shown = WaitUntil(
        [&] {
            // The agent needs time to create its block. A failed open is dropped, so the next poll
            // opens it afresh instead of keeping a dead object.
            if (!block) block = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
            if (!block->IsOk()) {
                block.reset();
                return false;
            }
            // All MAX_UPS entries are compared, and those past the end of names must be empty.
            // With two names, a third device left over from before keeps the wait going until it
            // times out.
            for (int d = 0; d < MAX_UPS; ++d)
                if (BlockName(*block, d) != (d < static_cast<int>(names.size()) ? names[d] : ""))
                    return false;
            return true;
        },
        60s);
    block.reset();
    ::kill(agent.pid, SIGTERM);
    EXPECT_EQ(agent.Wait(), 0);
    // Checked last with EXPECT, so the agent is stopped and waited for even when the names did not
    // appear; its output then goes into the failure message.
    EXPECT_TRUE(shown) << ReadFile(Sandbox().Output());
}

} // namespace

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
    // Item 9 stands for a port typed by hand, which is how the simulator's path gets into
    // EditSerialPort.
    Find<QComboBox>(f, "ComboBoxSerialPort")->setCurrentIndex(9);
    Find<QLineEdit>(f, "EditSerialPort")->setText(QString::fromStdString(sim.SlavePath()));
    // Nothing in the test may switch the simulated unit off.
    Find<QAbstractButton>(f, "SwitchAcFail")->click();
    Click(f, "ImageSaveDevice");
    ASSERT_EQ(f->FacingPage(), PAGE_CONFIG) << LabelText(f, "LabelErrorDevice").toStdString();
    SaveAsTheMainPageDoes();
    // The form goes before ConfexEnd, and the editor is finished before the agent starts, so the
    // agent reads what the save left in the files.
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
            // The name alone would show no more than that the files were read. DataValid and a
            // frame seen by the simulator show that the agent really talked to the unit on that
            // port.
            return std::string(dev->Name, strnlen(dev->Name, sizeof dev->Name)) == "Line Kelta" &&
                   dev->DataValid && !sim.Frames().empty();
        },
        90s);
    ::kill(agent.pid, SIGTERM);
    agent.Wait();
    EXPECT_TRUE(polled) << ReadFile(Sandbox().Output());
}

TEST(DeviceAgentTest, AfterADeleteTheAgentHoldsTheDevicesInTheirNewOrder) {
    Sandbox();
    ResetDataFolder();
    // Ports that do not exist: the agent lists the devices without reaching any.
    const std::string line = (Sandbox().root / "no-such-line").string();
    PrepareSite([&] {
        PutDevice(0, "First", "KAVOR11201XX", 0, line.c_str());
        PutDevice(1, "Second", "KAVOR11201XX", 0, line.c_str());
        PutDevice(2, "Third", "KAVOR11201XX", 0, line.c_str());
    });
    ExpectBlockDevices({"First", "Second", "Third"});

    ConfexStart({"-i"});
    auto form = std::make_unique<TFormSetup>();
    form->show();
    Click(form.get(), "ImageConfig");
    // Row 0 is "First", so deleting it moves the other two down to entries 0 and 1; the run above
    // proved that all three were there before.
    ClickRowImage(form.get(), 0, "image_cancel");
    Click(form.get(), "ImageConfirmConfig");
    ASSERT_EQ(Rows(form.get()).size(), 2u);
    SaveAsTheMainPageDoes();
    form.reset();
    ConfexEnd();
    ExpectBlockDevices({"Second", "Third"});
}
