// State the viewer's window, its timers and its poll thread share for the whole run.
#pragma once

#include "common/block/shared_memory_block.h"
#include "viewer/viewer_options.h"

#include <atomic>
#include <mutex>

// Why the start failed; 0 when it did not. In the program's namespace: guishot links every
// window program into one binary.
namespace vantor {
enum START_STATE : BYTE {
    START_OK = 0,
    START_NO_DEVICE_RECORD = 3,
    START_NO_TEXTS = 4,
    START_NO_TEXT_MEMORY = 5,
    START_NO_INI = 6,
};
} // namespace vantor
using vantor::START_STATE;
using enum vantor::START_STATE;

// SelectedDevice besides a local index 0-31 (remote items use 32 and above).
constexpr WORD SELECT_NONE = 0xFFFF;
constexpr WORD SELECT_DIRECT = 0xFFFE;
// Selections from here up are served by another agent: their countdown is the remote one.
constexpr WORD SELECT_REMOTE_FIRST = 0xFFFD;
constexpr WORD NO_INDEX = 0xFFFF; // SelectedCbx, SelectedGroup, CBXId, GroupId: none

// The viewer's working copy of the selected device. The poll thread writes it under the lock;
// every tick of the window draws from one snapshot, so a screen never sees half a copy.
class TCurrentDevice {
  public:
    SM_DEV Snapshot() const {
        std::lock_guard lock(mutex);
        return record;
    }
    template <typename Change> void Update(Change change) {
        std::lock_guard lock(mutex);
        change(record);
    }
    void Clear() {
        Update([](SM_DEV& dev) { dev = SM_DEV{}; });
    }

  private:
    mutable std::mutex mutex;
    SM_DEV record{};
};

// In the program's own namespace: guishot links every window program into one binary, and
// the editor has a StartState of its own.
namespace vantor {
extern BYTE StartState;
} // namespace vantor
using vantor::StartState;
extern VIEWER_OPTIONS Options;
extern char RemoteHost[REMOTE_HOST_SIZE];
extern WORD RemoteDeviceNumber;
extern std::atomic<WORD> SelectedDevice;
extern std::atomic<WORD> SelectedCbx;
extern std::atomic<WORD> SelectedGroup;
// The selected device's Status or CommStatus is above 200.
extern std::atomic<bool> CommLost;
// Set to end the poll thread.
extern std::atomic<bool> PollStop;
extern TCurrentDevice CurrentDevice;

// Puts every value above back to its start value (tests run several windows in one process).
void ResetViewerState();
