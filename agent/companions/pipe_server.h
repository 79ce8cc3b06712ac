// The companion channel: the socket "from_warden_pipe" in the runtime folder, up to 20
// companions (Wardusr, one per user session), short frames both ways.
#pragma once

#include "common/block/shared_memory.h"
#include "common/protocol/pipe_records.h"
#include "platform/named_event.h"
#include "platform/seqpacket_socket.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

constexpr int PIPE_INSTANCES = 20;
constexpr int TRAY_REPEATS = 6;                         // each change goes out on this many steps
constexpr std::uint16_t TRAY_COUNTDOWN_TAKES_OVER = 20; // seconds
constexpr std::uint16_t TRAY_ALARM_BITS = 0xC3D7;
constexpr int AUTO_CLOSE_SECONDS = 10;
constexpr int TEXT_SHUTDOWN_REFUSED = 113;

// The tray state from the last control cycle's summary.
TRAY_STATE TrayStateOf(std::uint8_t allCommStatus, std::uint16_t allStatusWord);

enum class SHUTDOWN_DECISION {
    Ignored,   // the system-shutdown switch is off
    Immediate, // delay 0: the shutdown procedure at once
    Countdown, // a commanded countdown of the delay
    Refused,   // a shorter countdown runs already
};
// countdown: SM_HEADER Countdown read as unsigned, so 0xFFFF when none runs.
SHUTDOWN_DECISION DecideShutdownRequest(const PIPE_SHUTDOWN& request, std::uint16_t countdown);

// The agent's actions that companion frames start. The server calls each only once the
// request has been decided; an unset hook is skipped.
struct PIPE_HOOKS {
    // MEX_SHUTDOWN with the local-device-off switch, before the shutdown goes ahead: the first
    // serial UPS switches off after its UPSShutdownDelay + delay, without restart.
    std::function<void(std::uint16_t delay)> LocalUpsOff;
    // Delay 0: commanded, ShutdownReason 99, the shutdown procedure at once.
    std::function<void()> ShutdownNow;
    // A commanded countdown: CountdownState 2, Countdown = delay, BeginCountdown(1).
    std::function<void(std::uint16_t delay)> CommandedCountdown;
    // MEX_CANCELCOUNTDOWN.
    std::function<void()> CancelCountdown;
    // MEX_STOPAGENT, only in a console run: the agent stops as at Ctrl+Break. The hooks run
    // on the reader thread, so this one raises the stop (a signal) rather than calling Stop.
    std::function<void()> StopAgent;
    // The agent clock (AgentTime); the system clock when unset.
    std::function<std::uint32_t()> Now;
};

class PipeServer {
  public:
    // sm is the agent's context: its message list and the block's Countdown.
    PipeServer(TSharedMemory& sm, PIPE_HOOKS hooks);
    ~PipeServer();
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // Creates the named events and the socket and starts the reader. Returns 0 or an errno
    // (traced); nothing is left running on failure.
    int Start();
    // Ends the reader, closes every connection and removes the socket and the events.
    void Stop();
    bool Running() const { return reader.joinable(); }
    int ConnectedCount() const;
    // Waits up to timeoutMs for the moment the last companion logged off ("LogoffOk").
    bool WaitLogoffOk(int timeoutMs);

    // Frames to every companion, each under the send mutex.
    void PipeSendChangeIcon(TRAY_STATE state, std::uint16_t value);
    void PipeSendCountdown(std::uint16_t seconds);
    void PipeSendAbortCountdown();
    void PipeSendAbortMex();
    void PipeSendAbortApp();
    // MEX_MESSAGE for message-list entry i. 0, or -1 when i is outside 0-20 or not in use.
    int PipeSendMessage(int i);
    // Adds text to the message list and shows it. 0, or -1 when the list refused it.
    int PipeShowMessage(const std::string& text);

    // One step of the tray's repetition: sends CHANGEICON as the repetition rules say.
    // candidate is CountdownCandidate (TRAY_VALUE_NONE when none). True when a frame was due
    // (sent, or held back while the countdown speaks); false when the state has gone out its
    // six times already.
    bool PipeTrayTick(TRAY_STATE state, std::uint16_t candidate);
    // True when state is not the one the last step sent.
    bool TrayStateDiffers(TRAY_STATE state) const;
    // Every control cycle with [System] AutoClose: withdraws all messages 10 s after the last.
    void PipeAutoClose(bool autoClose);

  private:
    struct TRAY_SENT {
        int State = -1; // none sent yet
        std::uint16_t Value = 0;
        int Repeats = 0;
    };

    void InstanceThread();
    void PipeConnectInstance();
    void ReadInstance(int slot);
    void PipeProcessMessage(const PIPE_FRAME& frame, int slot);
    void ShutdownRequest(const PIPE_SHUTDOWN& request);
    void MessageRead();
    void Disconnect(int slot);
    void Send(const void* frame, std::size_t length);
    void PipeWriteAll(); // the caller holds sendLock
    std::uint32_t Now() const;
    void CloseAll();

    TSharedMemory& sm;
    PIPE_HOOKS hooks;
    std::unique_ptr<NamedEvent> writeEvent;
    std::unique_ptr<NamedEvent> readingEvent;
    std::string socketPath;
    int listener = -1;
    int wake[2] = {-1, -1}; // Stop writes to [0]; the reader watches [1]
    std::thread reader;

    // "MutSendByte": the send buffer, the client slots as senders see them, the tray repetition.
    mutable std::mutex sendLock;
    PIPE_FRAME sendBuffer{};
    std::array<int, PIPE_INSTANCES> clientSlots;
    TRAY_SENT tray;

    std::atomic<std::uint32_t> lastMessageTime{0};

    std::mutex logoffLock;
    std::condition_variable logoffSignal;
    bool logoffOk = false;
};
