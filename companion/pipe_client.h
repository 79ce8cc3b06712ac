// The companion's end of the agent's channel: one thread, InstanceThread, owns every read and
// write on the connection. It keeps a read waiting, hands each whole frame to the GUI thread
// and writes the user's requests in the order made, each once, signalling the agent's two
// events as the agent's companions always have.
#pragma once

#include "common/protocol/pipe_records.h"
#include "companion/pipe_frames.h"
#include "companion/thread_event.h"
#include "platform/named_event.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

enum PIPE_CLIENT_STATE : std::uint32_t { ReadingState = 1, WritingState = 2 };

// What the pipe thread works on.
struct PIPE_CLIENT {
    int Pipe = -1;      // the connected socket; owned by the PipeClient
    PIPE_FRAME Frame{}; // the current read or write
    std::uint32_t WriteLength = 0;
    std::uint32_t State = ReadingState;
};

class PipeClient {
  public:
    // Posts a copy of an arrived frame to the GUI thread, which calls FrameProcessed when it
    // has acted on it.
    using HandOver = std::function<void(const PIPE_FRAME&)>;

    // Takes over the connected socket; the events are the agent's, opened by the caller, and
    // must outlive the thread.
    PipeClient(int pipe, NamedEvent& writepipeServer, NamedEvent& waitReadingState,
               HandOver handOver);
    ~PipeClient(); // Stop, then closes the socket
    PipeClient(const PipeClient&) = delete;
    PipeClient& operator=(const PipeClient&) = delete;

    // Starts InstanceThread. 0, or the errno when the thread cannot be made.
    int Start();
    // ExitThread: the thread ends at its next wait, at the latest after a hand-over wait.
    void Stop();
    bool Running() const { return !finished; }

    // GUI thread: queues a request of one of the companion's kinds with what it carries.
    void RequestSend(std::uint8_t kind, const REQUEST_VALUES& values);
    // GUI thread: ProcessMessage, the hand-over's frame has been acted on.
    void FrameProcessed() { processMessage.Set(); }
    // ExitApplication: waits up to timeoutMs for MEX_LOGOFF to have been written. False when
    // it was not (also when the thread has ended without writing it).
    bool WaitExitApplication(int timeoutMs);

  private:
    void InstanceThread();
    bool ReadFrame();       // false once the thread is to end (MEX_ABORTAPP)
    void KeepReadPending(); // signals WaitReadingState
    void WriteRequests();
    void Wake();

    PIPE_CLIENT client;
    NamedEvent& writepipeServer;
    NamedEvent& waitReadingState;
    HandOver handOver;
    int wake[2] = {-1, -1}; // Wake writes to [0]; the thread watches [1]
    bool reading = true;    // false once the agent's end has gone
    std::thread thread;
    std::atomic<bool> exitThread{false};
    std::atomic<bool> finished{true};
    ThreadEvent processMessage;
    ThreadEvent exitApplication;

    std::mutex pendingLock; // PendingSend
    std::deque<std::vector<std::uint8_t>> pendingSend;
};
