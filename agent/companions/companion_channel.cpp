/*
 * Owns the agent's single pipe server and links it to the shutdown logic and the control cycle.
 * StartCompanionChannel builds the server with the hooks and publishes it once it runs; the reader
 * thread then calls the hooks, while the tray and message functions push state the other way. At
 * the end StopCompanionChannel comes before CloseCompanionChannel, which drops the pointer.
 * Callers work on a shared_ptr copy, so a server in use outlives its removal here.
 */
#include "agent/companions/companion_channel.h"

#include "agent/agent_threads.h"
#include "agent/companions/session_launch.h"
#include "agent/control_cycle.h"
#include "agent/error_message.h"
#include "agent/events/event_actions.h"
#include "agent/shutdown/countdown.h"
#include "agent/shutdown/shutdown_procedure.h"
#include "common/debug_print.h"
#include "common/language_texts.h"
#include "platform/signals.h"

#include <algorithm>
#include <csignal>
#include <mutex>
#include <string>

namespace {

constexpr int TEXT_EVENTS_NOT_CREATED = 151;
// The block's Countdown is signed 16-bit: a longer countdown is not representable.
constexpr WORD COUNTDOWN_LONGEST = 32767;

// Guards the pointer below, not the server, which has locks of its own.
std::mutex pipeLock;
std::shared_ptr<PipeServer> agentPipe;

void TraceCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + arg;
    DebugPrintf("\n%s", line.c_str());
}

} // namespace

std::shared_ptr<PipeServer> AgentPipe() {
    std::lock_guard guard(pipeLock);
    return agentPipe;
}

PIPE_HOOKS AgentPipeHooks() {
    PIPE_HOOKS hooks;
    hooks.LocalUpsOff = [](std::uint16_t delay) { SwitchLocalUpsOff(delay); };
    hooks.ShutdownNow = [] {
        // State and reason are set before the procedure starts, so that it already finds the
        // shutdown marked as commanded.
        ShutdownState.CountdownState = COUNTDOWN_COMMANDED;
        ShutdownState.ShutdownReason = REASON_COMMANDED;
        ShutdownProcedure(SHUTDOWN_MARKED_UPS);
    };
    hooks.CommandedCountdown = [](std::uint16_t delay) {
        ShutdownState.CountdownState = COUNTDOWN_COMMANDED;
        // Without the limit a delay of 40000 would turn into -25536 in the signed field; with it
        // the countdown is 32767.
        SetBlockCountdown(std::int16_t(std::min(delay, COUNTDOWN_LONGEST)));
        BeginCountdown(1);
    };
    hooks.CancelCountdown = [] { CancelCountdown(); };
    // As Ctrl+C: the signal thread stops the console run.
    hooks.StopAgent = [] { SignalProcess(SIGINT); };
    hooks.Now = [] {
        // A clock still at 0 is set first, because PipeServer takes a last message time of 0 to
        // mean that no message is showing.
        std::uint32_t now = AgentTime;
        return now != 0 ? now : SetAgentTime();
    };
    return hooks;
}

int StartCompanionChannel(TSharedMemory& sm) {
    DebugPrint("\nCreate Named Pipe");
    auto server = std::make_shared<PipeServer>(sm, AgentPipeHooks());
    // Started before it is published: on failure the local pointer is the only owner, and
    // AgentPipe keeps returning null.
    int error = server->Start();
    if (error) {
        ShowErrorMessage(Text(TEXT_EVENTS_NOT_CREATED), Text(0));
        return error;
    }
    if (Debug.Level > 3) DebugPrint("\nCreate Named pipe 0");
    // Hands over a bare pointer without ownership. It stays valid because agentPipe takes the
    // server below and CloseCompanionChannel clears it before letting go.
    SetActionPipe(server.get());
    std::lock_guard guard(pipeLock);
    agentPipe = std::move(server);
    return 0;
}

void StartCompanionPrograms() {
    TraceCommandLine(CompanionCommandLine(Debug.ConsoleRun, Debug.Console));
    StartCompanions(Debug.ConsoleRun, Debug.Console);
}

void SendAbortToCompanions() {
    if (std::shared_ptr<PipeServer> server = AgentPipe()) server->PipeSendAbortApp();
}

void StopCompanionChannel() {
    // The stopped server stays published, which is why the functions below go through RunningPipe.
    if (std::shared_ptr<PipeServer> server = AgentPipe()) server->Stop();
}

void CloseCompanionChannel() {
    SetActionPipe(nullptr);
    // Declared before the guard so that it is destroyed after it: if this is the last reference,
    // the server's destructor, which may join the reader, runs with pipeLock already released.
    std::shared_ptr<PipeServer> last;
    std::lock_guard guard(pipeLock);
    last.swap(agentPipe);
}

namespace {

TRAY_STATE CompletedTrayState() {
    const CYCLE_STATE& cycle = CompletedCycleState;
    return TrayStateOf(cycle.AllCommStatus, cycle.AllStatusWord);
}

// The server while its reader runs, else null.
std::shared_ptr<PipeServer> RunningPipe() {
    // Tests and returns the same copy, so the pointer cannot become null between the two.
    std::shared_ptr<PipeServer> server = AgentPipe();
    return server && server->Running() ? server : nullptr;
}

} // namespace

bool UpdateCompanionTray() {
    std::shared_ptr<PipeServer> server = RunningPipe();
    // A missing server gives false, the same answer as a state that has had all its repetitions.
    return server &&
           server->PipeTrayTick(CompletedTrayState(), CompletedCycleState.CountdownCandidate);
}

bool CompanionTrayChanged() {
    std::shared_ptr<PipeServer> server = RunningPipe();
    return server && server->TrayStateDiffers(CompletedTrayState());
}

void ExpireCompanionMessages() {
    if (std::shared_ptr<PipeServer> server = RunningPipe())
        server->PipeAutoClose(INI.System.AutoClose != 0);
}
