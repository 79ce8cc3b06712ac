// A private shared-memory block with configured device records, clean event tables and hooks
// that record what the event code asked for, for the event and control-cycle tests.
#pragma once

#include "agent/control_cycle.h"
#include "agent/events/event_recorder.h"
#include "agent/events/event_tables.h"
#include "common/block/shared_memory.h"
#include "common/config/ini_structure.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// One ExecuteAction call.
struct ACTION_RUN {
    std::uint32_t Time;
    int Device;
    int Event;
    int Action;
    bool Cbx;
    bool operator==(const ACTION_RUN&) const = default;
};

inline void PrintTo(const ACTION_RUN& run, std::ostream* os) {
    *os << "{t=" << run.Time << " dev=" << run.Device << " e=" << run.Event << " a=" << run.Action
        << (run.Cbx ? " cbx" : "") << "}";
}

class EventTest : public testing::Test {
  protected:
    void SetUp() override {
        INI = INI_STRUCTURE{};
        block = std::make_unique<TSharedMemory>(SM_MODE_PRIVATE);
        ASSERT_TRUE(block->IsOk());
        SetBlockCountdown(COUNTDOWN_NONE);
        ResetCycleState();
        EventHooks = EVENT_HOOKS{};
        ControlHooks = CONTROL_HOOKS{};
        EventHooks.ExecuteAction = [this](int event, int action, bool cbx) {
            runs.push_back({now, EventDevice, event, action, cbx});
            if (action == ACTION_SHUTDOWN) RequestShutdown(event);
        };
    }
    void TearDown() override {
        EventHooks = EVENT_HOOKS{};
        ControlHooks = CONTROL_HOOKS{};
        block.reset();
    }

    // What the Shutdown action does: the request, and the device's UPS-off mark.
    void RequestShutdown(int event) {
        CycleState.ShutdownRequest = 1;
        CycleState.ShutdownReasonCode = static_cast<BYTE>(event);
        CycleState.CountdownCandidate = 0;
        WORD device = EventDevice;
        CycleState.ShutdownDeviceIndex = device;
        if (SMDevices[device]->UPSShutdownDelay != -1)
            SMDevices[device]->UPSOffState = UPSOFF_ASKED;
    }

    // A configured device record without sensors, on mains, with its event tables built from
    // the configuration as it stands.
    SM_DEV& AddDevice(int index, BYTE type) {
        SM_DEV& dev = *SMDevices[index];
        std::snprintf(dev.Name, sizeof dev.Name, "UPS%d", index + 1);
        dev.DeviceType = type;
        for (SENSOR_DATA& sensor : dev.SensorData) sensor.State = SENSOR_ABSENT;
        dev.UPSShutStatus.Battime = VALUE_NOT_AVAILABLE;
        dev.UPSShutdownDelay = 120;
        BuildEventTables(index);
        return dev;
    }

    // Cycles once a second from `from` to `to`, with the device's StatusWord.
    void RunCycles(SM_DEV& dev, std::uint32_t from, std::uint32_t to, WORD status) {
        dev.UPSShutStatus.StatusWord = status;
        for (now = from; now <= to; ++now) ControlCycle(now);
    }

    std::unique_ptr<TSharedMemory> block;
    std::vector<ACTION_RUN> runs;
    std::uint32_t now = 0;
};
