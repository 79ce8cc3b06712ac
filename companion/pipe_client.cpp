/*
 * Runs one thread that sleeps until the agent's socket or a local wake socket has something. An
 * arrived frame is checked, handed to the GUI thread and waited on before the next is read; a
 * request travels the other way through a locked queue, and a wake byte makes the thread write it.
 * Reads and writes share client.Frame, which works because one thread does both in turn. Start
 * must come before requests can go out, and Stop must join the thread before the sockets close.
 */
#include "companion/pipe_client.h"

#include "companion/companion_trace.h"
#include "platform/seqpacket_socket.h"

#include <cstring>
#include <system_error>

namespace {

constexpr int HAND_OVER_WAIT_MS = 2000;

} // namespace

PipeClient::PipeClient(int pipe, NamedEvent& writepipeServer, NamedEvent& waitReadingState,
                       HandOver handOver)
    : writepipeServer(writepipeServer), waitReadingState(waitReadingState),
      handOver(std::move(handOver)) {
    client.Pipe = pipe;
}

// The thread is joined first because it still uses these descriptors; closing them earlier could
// leave it waiting on a number the system has given to something else.
PipeClient::~PipeClient() {
    Stop();
    SeqpacketClose(client.Pipe);
    for (int fd : wake) SeqpacketClose(fd);
}

int PipeClient::Start() {
    if (thread.joinable()) return 0;
    if (int error = SeqpacketPair(wake)) return error;
    // Cleared before the thread exists: set afterwards, it could overwrite the true that a quickly
    // ending thread has already stored.
    finished = false;
    try {
        thread = std::thread(&PipeClient::InstanceThread, this);
    } catch (const std::system_error& e) {
        finished = true;
        return e.code().value();
    }
    return 0;
}

void PipeClient::Stop() {
    if (!thread.joinable()) return;
    // The flag goes up before either wake-up, so a thread roused from the socket wait or from the
    // hand-over wait finds it set and leaves.
    exitThread = true;
    Wake();
    processMessage.Poke();
    thread.join();
}

void PipeClient::Wake() {
    const char byte = 1;
    SeqpacketSend(wake[0], &byte, 1);
}

void PipeClient::RequestSend(std::uint8_t kind, const REQUEST_VALUES& values) {
    std::vector<std::uint8_t> frame = ComposeRequest(kind, values);
    if (frame.empty()) return;
    {
        std::lock_guard guard(pendingLock);
        pendingSend.push_back(std::move(frame));
    }
    // Sent after the push and outside the lock, so the woken thread finds the frame queued and
    // need not wait for the mutex.
    Wake();
}

bool PipeClient::WaitExitApplication(int timeoutMs) {
    // The second condition ends the wait early once the thread has finished, since nothing could
    // write MEX_LOGOFF any more.
    return exitApplication.Wait(timeoutMs, [this] { return bool(finished); });
}

void PipeClient::InstanceThread() {
    DebugPrintUser("\nInstanceThread started");
    KeepReadPending();
    std::vector<char> ready;
    for (;;) {
        // A socket of -1 is not watched: after the agent's end has gone only requests and the
        // end of the thread wake it.
        std::vector<int> fds = {wake[1], reading ? client.Pipe : -1};
        if (SeqpacketWait(fds, ready, -1) < 0) break;
        if (exitThread) {
            DebugPrintUser("\nhEventWait: exitThread...");
            break;
        }
        // One wake packet is taken per pass. After three quick requests the first pass may write
        // all three, and the two packets left only cause passes that find the queue empty.
        if (ready[0]) {
            char drained[64];
            std::size_t length = 0;
            int error = 0;
            SeqpacketReceive(wake[1], drained, sizeof drained, length, error);
        }
        DebugPrintUser("\nWaitForSingleObject...");
        // MEX_ABORTAPP leaves the loop before WriteRequests, so requests still queued then are not
        // sent.
        if (ready[1] && !ReadFrame()) break;
        WriteRequests();
    }
    // Set before the poke, so a caller roused in WaitExitApplication already sees that the thread
    // is done.
    finished = true;
    exitApplication.Poke();
}

bool PipeClient::ReadFrame() {
    std::size_t length = 0;
    int error = 0;
    switch (SeqpacketReceive(client.Pipe, &client.Frame, sizeof client.Frame, length, error)) {
    case SeqpacketRead::Nothing:
        return true;
    case SeqpacketRead::Closed:
    case SeqpacketRead::Error:
        // The companion goes on with its last state and no news from the agent.
        reading = false;
        return true;
    case SeqpacketRead::Message:
        break;
    }
    // Copied out because client.Frame is cleared before the kind is tested for MEX_ABORTAPP below.
    std::uint8_t kind = client.Frame.Kind;
    if (!AgentFrameWhole(reinterpret_cast<const std::uint8_t*>(&client.Frame), length)) {
        DebugPrintUserf("\nPipe: frame dropped, Length %u, kind %u, received %zu",
                        unsigned(client.Frame.Length), unsigned(kind), length);
        client.Frame = {};
        // A dropped frame still counts as a finished read, so the agent is told again that the
        // companion is ready for the next one.
        KeepReadPending();
        return true;
    }
    DebugPrintUserf("\nReadFile completed...: byte arrived = %u\n", unsigned(kind));
    handOver(client.Frame);
    // Holds back the next read until the GUI calls FrameProcessed, but for no more than 2000 ms,
    // so a busy GUI cannot stall the channel for good. Stop cuts the wait short.
    processMessage.Wait(HAND_OVER_WAIT_MS, [this] { return bool(exitThread); });
    client.Frame = {};
    if (kind == MEX_ABORTAPP) {
        DebugPrintUser("\nexitThread...");
        return false;
    }
    KeepReadPending();
    return true;
}

void PipeClient::KeepReadPending() {
    if (!reading) return;
    client.State = ReadingState;
    waitReadingState.Set();
    DebugPrintUser("ReadFile pending...\n");
}

void PipeClient::WriteRequests() {
    for (;;) {
        std::vector<std::uint8_t> frame;
        {
            // The lock covers only taking the frame from the queue; the send runs without it, so
            // the GUI thread can queue more meanwhile.
            std::lock_guard guard(pendingLock);
            if (pendingSend.empty() || exitThread) return;
            frame = std::move(pendingSend.front());
            pendingSend.pop_front();
        }
        client.State = WritingState;
        client.WriteLength = std::uint32_t(frame.size());
        std::memcpy(&client.Frame, frame.data(), frame.size());
        int error = SeqpacketSend(client.Pipe, &client.Frame, client.WriteLength);
        std::uint8_t kind = client.Frame.Kind;
        client.Frame = {};
        client.State = ReadingState;
        if (error) {
            // Dropped: WritepipeServer stays unsignalled, so the agent looks for nothing.
            DebugPrintUserf("\nWriteFile failed: %i, kind %u", error, unsigned(kind));
            continue;
        }
        DebugPrintUserf("\nWriteFile completed...: byte sent = %u\n", unsigned(kind));
        writepipeServer.Set();
        KeepReadPending();
        // Reached only after a successful send, which is what lets WaitExitApplication tell a
        // written MEX_LOGOFF from a failed one.
        if (kind == MEX_LOGOFF) exitApplication.Set();
    }
}
