/*
 * Runs the editor beside a real agent process and checks what the restart offer after a save does.
 * The fixture starts the agent and waits until its shared memory block shows the configured
 * device. Each test then renames that device, saves and confirms, and goes on with a restart, an
 * abort or a start that fails. The agent's pid and the device name in the block tell whether a new
 * agent took over.
 */
#include "editor_rig.h"

#include "common/block/shared_memory.h"
#include "common/config/agent_restart.h"
#include "common/language_texts.h"
#include "platform/pid_file.h"

#include <QMessageBox>

#include <cstring>
#include <sys/stat.h>

using namespace editor_test;
using agent_test::WaitUntil;
using namespace std::chrono_literals;

namespace {

// Stands in for pkexec: records its arguments, then runs the built agent with the arguments
// after the agent path the editor gave.
fs::path WriteElevationStandIn() {
    // With the arguments "/x/wardsvc" and "-restart" the script writes two lines to elevate.argv,
    // drops the first argument by shift and runs the built agent with "-restart". The exec lets
    // the agent take over the shell's process.
    fs::path script = Sandbox().root / "elevate";
    fs::path argv = Sandbox().root / "elevate.argv";
    std::ofstream(script) << "#!/bin/sh\n"
                             "printf '%s\\n' \"$@\" > '"
                          << argv.string()
                          << "'\n"
                             "shift\n"
                             "exec '" WARDSVC_PROGRAM "' \"$@\"\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

int AgentPid() {
    return LockedPid((Sandbox().RuntimeFolder() / "wardsvc.pid").string());
}

std::string BlockDeviceName() {
    // An absent block or device gives "", so WaitUntil can keep polling while an agent is starting
    // or being replaced.
    TSharedMemory block(SM_MODE_OPEN);
    if (!block.IsOk() || !block.GetDevice(0)) return "";
    const char* name = block.GetDevice(0)->Name;
    return std::string(name, strnlen(name, sizeof block.GetDevice(0)->Name));
}

class AgentRestartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetDataFolder();
        // A record left by an earlier test would defeat the check that nothing was started.
        fs::remove(Sandbox().root / "elevate.argv");
        SetElevationProgram(WriteElevationStandIn().string());
        ASSERT_EQ(Sandbox().Run({"-start"}), 0);
        // The assignment inside the condition keeps the pid for the later comparison with the
        // running agent.
        ASSERT_TRUE(WaitUntil([&] { return (agent = AgentPid()) != 0; }));
        ASSERT_TRUE(WaitUntil([] { return BlockDeviceName() == "Editor UPS"; }))
            << BlockDeviceName();
    }
    void TearDown() override {
        Sandbox().Run({"-stop"});
        SetElevationProgram("pkexec");
    }
    int agent = 0;
};

} // namespace

TEST_F(AgentRestartTest, TheShieldRestartsTheAgentOnTheSavedConfiguration) {
    const int code = RunConfex({"-i"}, [](TFormSetup* form) {
        std::strcpy(INICopy.UPS[0].Name, "Restarted UPS");
        Click(form, "ImageSave");
        Click(form, "ImageConfirmMain");
        EXPECT_EQ(LabelText(form, "LabelErrorMain"), QString::fromUtf8(Text(14)));
        Click(form, "ButtonShield");
    });
    // The code is 1 after a confirmed save, whether or not the agent was restarted.
    EXPECT_EQ(code, 1);
    // The editor does not wait for the program it started: the stand-in writes when it runs.
    const std::string argv = std::string(KESTREL_BINARY_DIR) + "/editor/tests/wardsvc\n-restart\n";
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(Sandbox().root / "elevate.argv") == argv; }))
        << ReadFile(Sandbox().root / "elevate.argv");
    // Between the two agents the pid is 0, so being different from the old one is not enough.
    EXPECT_TRUE(WaitUntil([&] { return AgentPid() != 0 && AgentPid() != agent; }, 60s))
        << "a new agent";
    EXPECT_TRUE(WaitUntil([] { return BlockDeviceName() == "Restarted UPS"; }, 60s))
        << BlockDeviceName();
}

TEST_F(AgentRestartTest, AbortKeepsTheAgentAndTheWrittenFiles) {
    const int code = RunConfex({"-i"}, [](TFormSetup* form) {
        std::strcpy(INICopy.UPS[0].Name, "Not restarted");
        Click(form, "ImageSave");
        Click(form, "ImageConfirmMain");
        Click(form, "ImageAbortMain");
        EXPECT_EQ(LabelText(form, "LabelErrorMain"), QString::fromUtf8(Text(15)));
        Click(form, "ImageCloseMain");
    });
    EXPECT_EQ(code, 1);
    EXPECT_NE(ReadFile(DataDir() / "kestrel.ini").find("Name=\"Not restarted\""),
              std::string::npos);
    EXPECT_FALSE(fs::exists(Sandbox().root / "elevate.argv")) << "nothing was started";
    EXPECT_EQ(AgentPid(), agent);
    EXPECT_EQ(BlockDeviceName(), "Editor UPS");
}

TEST_F(AgentRestartTest, AFailedStartIsShownAndTheFormCloses) {
    // A path that does not exist makes the start fail with ENOENT, the number expected in the
    // message.
    SetElevationProgram((Sandbox().root / "no-such-elevation").string());
    QString box;
    const int code = RunConfex({"-i"}, [&](TFormSetup* form) {
        std::strcpy(INICopy.UPS[0].Name, "Never started");
        Click(form, "ImageSave");
        Click(form, "ImageConfirmMain");
        Click(form, "ButtonShield");
        // The box is looked up after Click has returned, so it has to be open without blocking the
        // click.
        auto* message = form->findChild<QMessageBox*>("MessageBoxRestart");
        ASSERT_TRUE(message);
        box = message->text();
        message->accept();
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(box, QString("Errore in apertura processo %1 Wardsvc -restart").arg(ENOENT));
    EXPECT_EQ(AgentPid(), agent);
}
