// A block, a data folder and the device line's side of the request slot for the countdown,
// shutdown-procedure and power-signal tests, with the mock logind on a private bus and a
// companion on the agent's own pipe server when a test asks for them.
#pragma once

#include "agent/agent_threads.h"
#include "agent/companions/companion_channel.h"
#include "agent/control_cycle.h"
#include "agent/shutdown/countdown.h"
#include "agent/shutdown/power_signals.h"
#include "agent/shutdown/shutdown_procedure.h"
#include "agent/shutdown/ups_commands.h"
#include "common/block/shared_memory.h"
#include "common/block/ups_command_frames.h"
#include "common/config/connection_kinds.h"
#include "common/config/device_type.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "common/language_texts.h"
#include "companion_client.h"
#include "request_slot_agent.h"
#include "tests/rig/mock_logind.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace shutdown_test {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline COMMAND_FRAME Frame(const std::string& text) {
    return {text.begin(), text.end()};
}

class ShutdownTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = UseOwnFolders("shut");
        ASSERT_FALSE(dir.empty());
        // The data folder is fixed at its first use in the process: never a system folder.
        ASSERT_EQ(DataFolder().rfind("/tmp/", 0), 0u) << DataFolder();
        fs::create_directories(DataFolder());
        for (const char* name : {"event.log", "ups_shut.bat"}) fs::remove(DataFolder() + name);
        savedDebug = Debug;
        INI = INI_STRUCTURE{};
        ASSERT_EQ(AllocTexts(), 0);
        ASSERT_EQ(LoadTexts(TEXTS_WARDEN, 0), 0);
        block = std::make_unique<TSharedMemory>(SM_MODE_PRIVATE);
        ASSERT_TRUE(block->IsOk());
        INI.System.EventLog = 2; // event.log only, as the agent takes it from its configuration
        SMHeader->EventLog = 1;
        std::snprintf(SMHeader->EventLogFile, sizeof SMHeader->EventLogFile, "event.log");
        SetBlockCountdown(COUNTDOWN_NONE);
        ResetCycleState();
        SetUpsCommandHooks({});
        RequestWait = {std::chrono::milliseconds(2), std::chrono::milliseconds(2000)};
        ShutdownWaits = {std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                         std::chrono::milliseconds(1), std::chrono::milliseconds(5000)};
        EndShutdownWaits(false);
        ForgetSystemShutdownForTest();
        AgentTime = 1'700'000'000;
        line = std::make_unique<FakeAgent>(true);
    }
    void TearDown() override {
        // The channel first: its thread may be about to start a countdown.
        StopCompanionChannel();
        CloseCompanionChannel();
        StopCountdownThread();
        StopPowerSignals();
        client.reset();
        line.reset();
        block.reset();
        rig.reset();
        ForgetSystemShutdownForTest();
        ShutdownWaits = SHUTDOWN_WAITS{};
        RequestWait = REQUEST_WAIT{};
        Debug = savedDebug;
        AgentTime = 0;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A configured KELTA unit: its UPS-off frames are short texts.
    SM_DEV& Device(int index, BYTE connection = CONN_SERIAL, std::int16_t delay = 120,
                   std::int16_t reboot = -1) {
        SM_DEV& dev = *SMDevices[index];
        std::snprintf(dev.Name, sizeof dev.Name, "UPS%d", index + 1);
        dev.DeviceType = DEVTYPE_KELTA;
        dev.Connection = connection;
        dev.UPSShutdownDelay = delay;
        dev.UPSReboot = reboot;
        return dev;
    }

    // The frames that reached the line, with their device.
    std::vector<std::pair<WORD, COMMAND_FRAME>> Frames() {
        std::vector<std::pair<WORD, COMMAND_FRAME>> frames;
        for (const FakeAgent::SEEN& seen : line->Seen())
            frames.push_back({seen.Device, seen.Frame});
        return frames;
    }

    std::string EventLog() const { return ReadText(DataFolder() + "event.log"); }

    void StartLogind() {
        rig = std::make_unique<MockLogind>(dir);
        ASSERT_EQ(rig->Error(), "") << "the mock logind is needed for this test";
    }
    // The agent's pipe server with its own hooks, and one companion on it.
    void StartChannel() {
        ASSERT_EQ(StartCompanionChannel(*block), 0);
        client = std::make_unique<CompanionClient>();
        ASSERT_TRUE(client->Ok());
        ASSERT_TRUE(Eventually([] { return AgentPipe()->ConnectedCount() == 1; }));
    }
    // The user shutdown file: a script that appends its arguments to a file.
    std::string WriteShutFile(const std::string& body, fs::perms perms = fs::perms(0755)) {
        std::string path = DataFolder() + "ups_shut.bat";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, perms);
        return path;
    }

    std::string dir;
    DEBUG_STATE savedDebug;
    std::unique_ptr<TSharedMemory> block;
    std::unique_ptr<FakeAgent> line;
    std::unique_ptr<MockLogind> rig;
    std::unique_ptr<CompanionClient> client;
};

} // namespace shutdown_test
