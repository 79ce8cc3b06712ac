/*
 * Runs a thread that sleeps one period and then makes a pass, until Stop sets the shared PollStop.
 * A pass takes in what waits on the socket, lets the direct poll make its request, and then
 * updates CurrentDevice under its lock: a local record is copied in, the heartbeat is checked and
 * the loss of communication is worked out from the result. The copy comes first, because it would
 * overwrite the cleared DataValid and the state text.
 */
#include "viewer/poll_thread.h"

#include "common/debug_print.h"
#include "common/language_texts.h"
#include "common/os_version_text.h"
#include "common/system_info.h"
#include "viewer/network/udp_client.h"
#include "viewer/viewer_block.h"
#include "viewer/viewer_state.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int TEXT_AGENT_NOT_RUNNING = 378;
// Byte offsets into SM_DEV; the version line's 32 bytes end at 1108, where the OS text starts.
constexpr std::size_t VERSION_LINE_AT = 1076;
constexpr std::size_t VERSION_LINE_SIZE = 32;
constexpr std::size_t OS_TEXT_AT = 1108;
// The agent counts as stopped once its heartbeat is this many seconds old.
constexpr std::int64_t HEARTBEAT_DEAD = 10;

// Clears the whole field first, so no rest of a longer text remains, and cuts the text to size - 1
// bytes to keep a closing zero. size must be at least 1.
void PutText(SM_DEV& dev, std::size_t at, std::size_t size, const char* text) {
    char* field = reinterpret_cast<char*>(&dev) + at;
    std::memset(field, 0, size);
    std::memcpy(field, text, strnlen(text, size - 1));
}

// Without a source record dev stays as it was. The two texts go in after the copy, which would
// otherwise replace them.
void CopyLocalRecord(int index, SM_DEV& dev) {
    const SM_DEV* source = ViewerDevice(index);
    if (!source) return;
    std::memcpy(&dev, source, sizeof dev);
    char version[VERSION_LINE_SIZE];
    std::snprintf(version, sizeof version, "KESTREL - %s", KESTREL_VERSION_TEXT);
    PutText(dev, VERSION_LINE_AT, VERSION_LINE_SIZE, version);
    PutText(dev, OS_TEXT_AT, OS_TEXT_SIZE, OSText());
}

std::int64_t HeartbeatOf(const SM_HEADER& header) {
    return __atomic_load_n(&header.Heartbeat, __ATOMIC_ACQUIRE);
}

void SetStateText(SM_DEV& dev, int text) {
    PutText(dev, offsetof(SM_DEV, CurrentStateText), sizeof dev.CurrentStateText, Text(text));
}

} // namespace

void PollStep(std::int64_t noted, std::int64_t now) {
    SM_HEADER* header = ViewerHeader();
    ReceiveAll();
    if (SelectedDevice == SELECT_DIRECT) DirectPollStep();
    CurrentDevice.Update([&](SM_DEV& dev) {
        // Read under the lock: a new selection and the clearing of the record come together.
        WORD selected = SelectedDevice;
        if (selected < SM_DEV_COUNT) CopyLocalRecord(selected, dev);
        if (selected != SELECT_DIRECT && selected != SELECT_NONE && header) {
            if (now - HeartbeatOf(*header) > HEARTBEAT_LIMIT_VANTOR) WriteFlag(header->Running, 0);
            if (!ReadFlag(header->Running)) {
                dev.DataValid = 0;
                SetStateText(dev, TEXT_AGENT_NOT_RUNNING);
            }
        }
        bool lost = dev.Status > COMM_NO_DATA_LIMIT || dev.CommStatus > COMM_NO_DATA_LIMIT;
        CommLost = lost;
        if (!dev.DataValid && !lost) SetStateText(dev, TEXT_AGENT_NOT_RUNNING);
        // The shown countdown runs down between answers; it stops at 0, and 0x8000 and above
        // (0xFFFF: none) are left alone.
        std::int16_t& countdown = dev.RemoteIdentity.Countdown;
        if (dev.DataValid && countdown > 0) --countdown;
    });
    // Measured from before the sleep, so time that passed during it does not age the heartbeat:
    // with a heartbeat of 100, noted 109 passes and 110 clears Running.
    if (header && noted - HeartbeatOf(*header) >= HEARTBEAT_DEAD) WriteFlag(header->Running, 0);
}

// A second Start needs a Stop before it, since assigning to a joinable std::thread ends the
// program.
void TPollThread::Start() {
    PollStop = false;
    thread = std::thread([this] { Run(); });
}

void TPollThread::Stop() {
    {
        // Setting the flag under the mutex keeps it from falling between Run's test and its wait,
        // where the wake-up would be lost.
        std::lock_guard lock(mutex);
        PollStop = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
}

void TPollThread::Run() {
    for (;;) {
        std::int64_t noted = std::time(nullptr);
        {
            std::unique_lock lock(mutex);
            if (wake.wait_for(lock, std::chrono::milliseconds(POLL_PERIOD_MS),
                              [] { return PollStop.load(); }))
                break;
        }
        PollStep(noted, std::time(nullptr));
    }
    DebugPrint("\nThread Main: exit thread");
}
