/*
 * Polls for a running agent with a pause between tries; the deadline is checked after a try, so
 * each function makes at least one, and the last may end later than the limit.
 */
#include "companion/agent_link.h"

#include "common/folders.h"
#include "common/protocol/pipe_records.h"
#include "platform/seqpacket_socket.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

constexpr auto RETRY_PAUSE = std::chrono::milliseconds(100);
// How long a new connection is watched for the agent turning it away.
constexpr int TURNED_AWAY_MS = 500;

using Clock = std::chrono::steady_clock;

// Errors that can pass once the agent is up: no socket file yet, nobody listening, or no room in
// the queue.
bool AgentMayComeUp(int error) {
    return error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
}

} // namespace

std::unique_ptr<NamedEvent> OpenAgentEvent(const char* name, int limitMs, int& error) {
    auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        auto event = NamedEvent::Open(GlobalObjectName(name), error);
        if (event || Clock::now() > end) return event;
        std::this_thread::sleep_for(RETRY_PAUSE);
    }
}

PIPE_CONNECT ConnectAgentPipe(int limitMs, int& fd, int& error) {
    auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    const std::string path = RuntimeFolder() + PIPE_NAME;
    for (;;) {
        fd = SeqpacketConnect(path);
        // Connecting alone proves nothing, because the agent may accept and then close at once;
        // success is reported only after the watch.
        if (fd >= 0 && !SeqpacketClosedWithin(fd, TURNED_AWAY_MS)) return PIPE_CONNECT::Connected;
        if (fd >= 0) {
            SeqpacketClose(fd);
            fd = -1;
            // No call failed here, so EBUSY stands for being turned away and NoInstance still
            // comes with an errno.
            error = EBUSY;
        } else {
            // A failed SeqpacketConnect returns the errno negated.
            error = -fd;
            fd = -1;
            if (!AgentMayComeUp(error)) return PIPE_CONNECT::Failed;
        }
        if (Clock::now() > end) return PIPE_CONNECT::NoInstance;
        std::this_thread::sleep_for(RETRY_PAUSE);
    }
}
