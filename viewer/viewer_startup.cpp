/*
 * Brings up the viewer's shared state in a fixed order: options, trace settings, configuration,
 * texts, remote address and finally the shared block. Command-line values go in first, and the
 * configured remote address fills the gap when no host was given. StartState records which loading
 * step failed, and FinishViewer reads it to decide whether texts need freeing.
 */
#include "viewer/viewer_startup.h"

#include "common/config/ini_reader.h"
#include "common/debug_print.h"
#include "common/language_texts.h"
#include "viewer/viewer_block.h"
#include "viewer/viewer_state.h"

#include <algorithm>
#include <cstring>

namespace {

void TakeTraceOptions() {
    Debug.Level = Debug.NetLevel = Options.TraceLevel;
    Debug.NetTrace = Options.TraceLevel > 0;
    Debug.Console = Options.DebugConsole;
    Debug.Log = Options.DebugFile;
    SetDebugLogName(DEBUG_LOG_VIEWER);
}

// A configured remote address is always offered; the viewer opens on it only with
// RemoteAutoStart.
void TakeConfiguredRemote() {
    // A host from the command line wins, and its device number with it.
    if (RemoteHost[0] || SelectedDevice == SELECT_DIRECT) return;
    std::memset(RemoteHost, 0, sizeof RemoteHost);
    std::memcpy(RemoteHost, INI.Network.RemoteIPAddress,
                strnlen(INI.Network.RemoteIPAddress, REMOTE_HOST_SIZE - 1));
    RemoteDeviceNumber = INI.Network.RemoteDevice;
    if (INI.Network.RemoteAutoStart > 0 && SelectedDevice == SELECT_NONE)
        SelectedDevice = SELECT_DIRECT;
}

// Each step runs only if the one before it succeeded; LoadINI goes first because LoadTexts takes
// its language from the INI.
BYTE LoadWhatTheWindowNeeds() {
    DebugPrint("\nLoad INI ...");
    SetIniProgram(IniProgram::Vantor);
    if (LoadINI() != 0) return START_NO_INI;
    DebugPrint("\nAlloc memory for texts ...");
    if (AllocTexts() != 0) return START_NO_TEXT_MEMORY;
    DebugPrint("\nLoad texts ...");
    if (LoadTexts(TEXTS_VANTOR, INI.System.Language) != 0) return START_NO_TEXTS;
    DebugPrint("\nAllocate memory for data ...");
    CurrentDevice.Clear();
    return START_OK;
}

} // namespace

void StartViewer(const std::vector<std::string>& args, bool mayCreateBlock) {
    DebugPrint("\nAnalyze command line ...");
    ReadViewerOptions(args, Options);
    if (Options.DirectAddress) {
        std::memset(RemoteHost, 0, sizeof RemoteHost);
        // copy_n writes no NUL; the cleared buffer supplies it, as the host has at most 19
        // characters.
        std::copy_n(Options.RemoteHost.c_str(), Options.RemoteHost.size(), RemoteHost);
        SelectedDevice = SELECT_DIRECT;
    }
    RemoteDeviceNumber = Options.RemoteDeviceNumber;
    DebugPrint("\nAllocate console ...");
    TakeTraceOptions();
    if (Debug.Level > 0) DebugPrint("Debug screen\n\r");
    StartState = LoadWhatTheWindowNeeds();
    if (StartState != START_OK) return;
    TakeConfiguredRemote();
    AttachViewerBlock(mayCreateBlock);
}

void FinishViewer() {
    DebugPrint("\nFree console ...");
    // START_NO_TEXT_MEMORY (5) and START_NO_INI (6) mean the texts were not allocated;
    // START_NO_TEXTS (4) arises after the allocation, so it still frees.
    if (StartState <= START_NO_TEXTS) {
        DebugPrint("\nFree memory for texts ...");
        FreeText();
    }
    DetachViewerBlock();
}
