/*
 * Defines the values the viewer's window and poll thread share, and puts them back to their start
 * values on request.
 */
#include "viewer/viewer_state.h"

#include <cstring>

namespace vantor {
BYTE StartState = START_OK;
} // namespace vantor
VIEWER_OPTIONS Options;
char RemoteHost[REMOTE_HOST_SIZE] = {};
WORD RemoteDeviceNumber = 1;
std::atomic<WORD> SelectedDevice{SELECT_NONE};
std::atomic<WORD> SelectedCbx{NO_INDEX};
std::atomic<WORD> SelectedGroup{NO_INDEX};
std::atomic<bool> CommLost{false};
std::atomic<bool> PollStop{false};
TCurrentDevice CurrentDevice;

// Resets one value after another under no common lock, so a thread still running could see a mix.
void ResetViewerState() {
    StartState = START_OK;
    Options = VIEWER_OPTIONS{};
    std::memset(RemoteHost, 0, sizeof RemoteHost);
    RemoteDeviceNumber = 1;
    SelectedDevice = SELECT_NONE;
    SelectedCbx = NO_INDEX;
    SelectedGroup = NO_INDEX;
    CommLost = false;
    PollStop = false;
    CurrentDevice.Clear();
}
