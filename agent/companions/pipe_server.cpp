/*
 * Serves the companions over a local packet socket with one reader thread and a fixed table of
 * client slots. Incoming frames go from InstanceThread through ReadInstance, which checks their
 * length, to PipeProcessMessage, which acts through the hooks or the message list. Outgoing frames
 * are built by the caller's thread, copied into one shared buffer and written to the connected
 * slots under sendLock. Start must succeed before the reader exists; Stop wakes and joins it
 * before descriptors are closed. Hooks run on the reader thread, so they must not call Stop, which
 * would join its own thread.
 */
#include "agent/companions/pipe_server.h"

#include "common/agent_utils.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "common/language_texts.h"
#include "platform/object_access.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

constexpr int TEXT_PIPE_CREATE_FAILED = 152;

} // namespace

// The order is the priority: a communication status of 201 gives TRAY_COMMLOST even with the
// battery bit set, and battery operation hides an alarm.
TRAY_STATE TrayStateOf(std::uint8_t allCommStatus, std::uint16_t allStatusWord) {
    if (allCommStatus > 200) return TRAY_COMMLOST;
    if (allStatusWord & ST_ON_BATTERY) return TRAY_ONBATTERY;
    if (allStatusWord & TRAY_ALARM_BITS) return TRAY_ALARM;
    return TRAY_NORMAL;
}

SHUTDOWN_DECISION DecideShutdownRequest(const PIPE_SHUTDOWN& request, std::uint16_t countdown) {
    std::uint16_t delay = request.Delay;
    if (!request.SystemShutdown) return SHUTDOWN_DECISION::Ignored;
    if (delay == 0) return SHUTDOWN_DECISION::Immediate;
    // A request must be strictly shorter than the running countdown. With 30 seconds left, 20 is
    // accepted while 30 and 60 are refused; with 0xFFFF for none running, 60 is accepted.
    return delay < countdown ? SHUTDOWN_DECISION::Countdown : SHUTDOWN_DECISION::Refused;
}

PipeServer::PipeServer(TSharedMemory& sm, PIPE_HOOKS hooks) : sm(sm), hooks(std::move(hooks)) {
    // Descriptor 0 is a valid one, so free slots are marked with -1.
    clientSlots.fill(-1);
}

PipeServer::~PipeServer() {
    Stop();
}

// Each step runs only while error is still 0, so the first failure is the one traced and returned.
// Calling it on a running server changes nothing.
int PipeServer::Start() {
    if (Running()) return 0;
    int error = 0;
    writeEvent = NamedEvent::Create(GlobalObjectName(EVENT_WRITE_PIPE_SERVER), error);
    if (writeEvent)
        readingEvent = NamedEvent::Create(GlobalObjectName(EVENT_WAIT_READING_STATE), error);
    std::error_code ec;
    std::filesystem::create_directories(RuntimeFolder(), ec);
    socketPath = RuntimeFolder() + PIPE_NAME;
    if (!error) listener = SeqpacketListen(socketPath, PIPE_INSTANCES, KESTREL_GROUP);
    // SeqpacketListen reports failure as a negative errno. The negative value also tells CloseAll
    // that there is no socket file of its own to remove.
    if (!error && listener < 0) error = -listener;
    if (!error) error = SeqpacketPair(wake);
    if (!error) {
        try {
            // Comes last, because the thread reads the listener and the wake pair at once.
            reader = std::thread(&PipeServer::InstanceThread, this);
        } catch (const std::system_error& e) {
            DebugPrint("\nCreateThread failed");
            error = e.code().value();
        }
    }
    if (error) {
        DebugPrintf("\n%s: %lu", Text(TEXT_PIPE_CREATE_FAILED), (unsigned long)error);
        CloseAll();
    }
    return error;
}

// Can be repeated, and the destructor relies on that: with no reader to join, only CloseAll runs,
// on members that are already reset.
void PipeServer::Stop() {
    if (reader.joinable()) {
        const char stop = 1;
        // The reader waits without a time limit, so a packet on the wake pair is what gets it to
        // leave its loop.
        SeqpacketSend(wake[0], &stop, 1);
        reader.join();
    }
    CloseAll();
}

void PipeServer::CloseAll() {
    {
        // Other threads may be sending; the lock keeps a descriptor from being closed, and its
        // number reused, in the middle of a write.
        std::lock_guard guard(sendLock);
        for (int& fd : clientSlots) {
            SeqpacketClose(fd);
            fd = -1;
        }
    }
    // The path is removed only if this server opened the listener, so a failed Start does not
    // delete a socket it did not create.
    if (listener >= 0) {
        SeqpacketClose(listener);
        std::error_code ec;
        std::filesystem::remove(socketPath, ec);
    }
    listener = -1;
    for (int& fd : wake) {
        SeqpacketClose(fd);
        fd = -1;
    }
    writeEvent.reset();
    readingEvent.reset();
}

int PipeServer::ConnectedCount() const {
    std::lock_guard guard(sendLock);
    int n = 0;
    for (int fd : clientSlots) n += fd >= 0;
    return n;
}

bool PipeServer::WaitLogoffOk(int timeoutMs) {
    std::unique_lock lock(logoffLock);
    // The predicate covers early and spurious wake-ups. A logoff from before the call also counts,
    // because the flag stays set until a waiter takes it.
    bool ok = logoffSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [this] { return logoffOk; });
    logoffOk = false; // auto-reset
    return ok;
}

// The one reader of all companions: a companion's frame is taken as soon as it arrives.
void PipeServer::InstanceThread() {
    std::vector<int> fds;
    std::vector<char> ready;
    for (;;) {
        // Fixed layout: index 0 is the wake end, 1 the listener, and 2 + slot the client in that
        // slot. Free slots go in as -1 to keep the positions aligned.
        fds = {wake[1], listener};
        // Only this thread changes clientSlots.
        fds.insert(fds.end(), clientSlots.begin(), clientSlots.end());
        // The result vector is not used after a failed wait; the list is rebuilt and the wait
        // repeated.
        if (SeqpacketWait(fds, ready, -1) < 0) continue;
        if (ready[0]) break;
        if (ready[1]) PipeConnectInstance();
        // Tests the descriptors that were waited on, not clientSlots, since PipeConnectInstance
        // may just have filled a slot that has no result in this round.
        for (int slot = 0; slot < PIPE_INSTANCES; ++slot)
            if (ready[2 + slot] && fds[2 + slot] >= 0) ReadInstance(slot);
    }
    if (Debug.Level > 3) DebugPrint("\nInstanceThread: arrived hEventWait -> exitThread...");
}

void PipeServer::PipeConnectInstance() {
    if (Debug.Level > 3) DebugPrint("\nConnecting client to pipe");
    int fd = SeqpacketAccept(listener);
    if (fd < 0) return;
    // The credentials serve the trace lines only; no decision depends on them.
    PEER_CREDENTIALS peer;
    SeqpacketPeer(fd, peer);
    std::lock_guard guard(sendLock);
    int slot = 0;
    while (slot < PIPE_INSTANCES && clientSlots[slot] >= 0) ++slot;
    // The connection is accepted even when the table is full and closed at once, so the client
    // sees an end instead of waiting in the queue.
    if (slot == PIPE_INSTANCES) {
        DebugPrintf("\nPipe: all %d instances in use, client refused (pid %ld, uid %u)",
                    PIPE_INSTANCES, (long)peer.Pid, (unsigned)peer.Uid);
        SeqpacketClose(fd);
        return;
    }
    clientSlots[slot] = fd;
    // The newcomer learns the tray state from the next cycles' repetitions.
    tray.Repeats = 0;
    if (Debug.Level > 3)
        DebugPrintf("\nCommunication Pipe Connected: instance %d, pid %ld, uid %u, gid %u", slot,
                    (long)peer.Pid, (unsigned)peer.Uid, (unsigned)peer.Gid);
}

void PipeServer::ReadInstance(int slot) {
    PIPE_FRAME frame{};
    std::size_t length = 0;
    int error = 0;
    switch (SeqpacketReceive(clientSlots[slot], &frame, sizeof frame, length, error)) {
    case SeqpacketRead::Message:
        break;
    case SeqpacketRead::Nothing:
        return;
    case SeqpacketRead::Closed:
    case SeqpacketRead::Error:
        Disconnect(slot);
        return;
    }
    // Only what arrived is read, and only as far as the frame's own Length and kind reach.
    if (length < 2 || length > sizeof frame || frame.Length != length ||
        (PipeRequestLength(frame.Kind) != 0 && PipeRequestLength(frame.Kind) != length)) {
        // Only this frame is lost; the connection stays. A frame that claims Length 6 but arrives
        // with 4 bytes ends here. A PipeRequestLength of 0 means the kind sets no length to
        // compare with.
        DebugPrintf("\nPipe: frame dropped, instance %d, Length %u, kind %u, received %zu", slot,
                    (unsigned)frame.Length, (unsigned)frame.Kind, length);
        return;
    }
    PipeProcessMessage(frame, slot);
}

void PipeServer::PipeProcessMessage(const PIPE_FRAME& frame, int slot) {
    switch (frame.Kind) {
    case MEX_SHUTDOWN: {
        PIPE_SHUTDOWN request;
        // Copied rather than cast, which avoids alignment and aliasing trouble between the two
        // record types.
        std::memcpy(&request, &frame, sizeof request);
        ShutdownRequest(request);
        break;
    }
    case MEX_CANCELCOUNTDOWN:
        if (hooks.CancelCountdown) hooks.CancelCountdown();
        break;
    case MEX_MESSAGEREAD:
        MessageRead();
        break;
    case MEX_STOPAGENT:
        if (Debug.ConsoleRun && hooks.StopAgent) hooks.StopAgent();
        break;
    case MEX_LOGOFF:
        // Frees the slot without waiting for the companion to close its end, so the last logoff is
        // signalled right away.
        Disconnect(slot);
        if (Debug.Level > 3) DebugPrintf("\nLogoff User - Disconnect Named pipe %u", slot);
        break;
    default:
        break;
    }
}

void PipeServer::ShutdownRequest(const PIPE_SHUTDOWN& request) {
    const SM_HEADER* header = sm.GetHeader();
    // The signed value -1 becomes 0xFFFF here, and a missing block counts the same way, as no
    // countdown running.
    std::uint16_t countdown = header ? std::uint16_t(header->Countdown) : TRAY_VALUE_NONE;
    SHUTDOWN_DECISION decision = DecideShutdownRequest(request, countdown);
    if (decision == SHUTDOWN_DECISION::Ignored) return;
    if (decision == SHUTDOWN_DECISION::Refused) {
        // The refusal joins the message list and goes to every connected companion, not just to
        // the one that asked.
        PipeShowMessage(Text(TEXT_SHUTDOWN_REFUSED));
        return;
    }
    std::uint16_t delay = request.Delay;
    if (request.LocalDeviceOff && hooks.LocalUpsOff) hooks.LocalUpsOff(delay);
    if (decision == SHUTDOWN_DECISION::Immediate) {
        if (hooks.ShutdownNow) hooks.ShutdownNow();
    } else if (hooks.CommandedCountdown) {
        hooks.CommandedCountdown(delay);
    }
}

// Messages are shown newest first: the acknowledged one goes, the next older one follows.
void PipeServer::MessageRead() {
    int count = sm.Messages.Count();
    // With three messages, index 2 is deleted, the count drops to 2 and index 1 is shown. An empty
    // list goes straight to the abort frame.
    if (count > 0) sm.DeleteMessage(count - 1);
    count = sm.Messages.Count();
    if (count > 0) {
        PipeSendMessage(count - 1);
        return;
    }
    PipeSendAbortMex();
    // Zero switches off the time-out in PipeAutoClose until another message is sent.
    lastMessageTime = 0;
}

void PipeServer::Disconnect(int slot) {
    bool allFree = true;
    {
        std::lock_guard guard(sendLock);
        SeqpacketClose(clientSlots[slot]);
        clientSlots[slot] = -1;
        for (int fd : clientSlots) allFree = allFree && fd < 0;
    }
    // The result was worked out under sendLock, which is released by now, so sendLock and
    // logoffLock are not held together.
    if (!allFree) return;
    std::lock_guard guard(logoffLock);
    logoffOk = true;
    logoffSignal.notify_all();
}

void PipeServer::Send(const void* frame, std::size_t length) {
    std::lock_guard guard(sendLock);
    // The frame must fit into PIPE_FRAME and begin with its own length, because PipeWriteAll sends
    // as many bytes as that field says, not the length given here.
    std::memcpy(&sendBuffer, frame, length);
    PipeWriteAll();
}

// A companion that has gone or stopped reading misses the frame; the others still get it.
void PipeServer::PipeWriteAll() {
    for (int fd : clientSlots)
        if (fd >= 0) SeqpacketSend(fd, &sendBuffer, sendBuffer.Length);
    // Cleared so that no bytes of this frame remain behind a shorter one later.
    sendBuffer = {};
}

void PipeServer::PipeSendChangeIcon(TRAY_STATE state, std::uint16_t value) {
    PIPE_CHANGEICON frame{sizeof frame, CHANGEICON, state, {}};
    frame.Value = value;
    Send(&frame, sizeof frame);
}

void PipeServer::PipeSendCountdown(std::uint16_t seconds) {
    PIPE_COUNTDOWN frame{sizeof frame, MEX_COUNTDOWN, {}};
    frame.Seconds = seconds;
    Send(&frame, sizeof frame);
}

void PipeServer::PipeSendAbortCountdown() {
    // A frame without payload: its total length, 2, followed by the kind.
    const std::uint8_t frame[2] = {2, MEX_ABORTCOUNTDOWN};
    Send(frame, sizeof frame);
}

void PipeServer::PipeSendAbortMex() {
    const std::uint8_t frame[2] = {2, MEX_ABORTMEX};
    Send(frame, sizeof frame);
}

void PipeServer::PipeSendAbortApp() {
    const std::uint8_t frame[2] = {2, MEX_ABORTAPP};
    Send(frame, sizeof frame);
}

int PipeServer::PipeSendMessage(int i) {
    LOCAL_MESSAGE entry{};
    if (i < 0 || i > LOCAL_MESSAGE_COUNT || !sm.Messages.Get(i, entry)) return -1;
    // Bounded, because a text that fills its array may have no terminator.
    std::size_t length = strnlen(entry.Text, sizeof entry.Text);
    if (length > PIPE_MESSAGE_TEXT_MAX) length = PIPE_MESSAGE_TEXT_MAX;
    std::time_t added = entry.Time;
    std::tm local{};
    localtime_r(&added, &local);
    // tm_mon counts from 0, hence the + 1. tm_year counts from 1900 and goes out that way: 2024 is
    // sent as 124. The message number is also sent counting from 1.
    PIPE_MESSAGE_STAMP stamp{std::uint8_t(local.tm_mday), std::uint8_t(local.tm_mon + 1),
                             std::uint8_t(local.tm_year), std::uint8_t(local.tm_hour),
                             std::uint8_t(local.tm_min),  std::uint8_t(local.tm_sec),
                             std::uint8_t(i + 1),         std::uint8_t(LOCAL_MESSAGE_COUNT)};
    PIPE_FRAME frame{};
    frame.Length = std::uint8_t(2 + length + sizeof stamp);
    frame.Kind = MEX_MESSAGE;
    std::memcpy(frame.Payload, entry.Text, length);
    // The stamp follows the text directly, with no terminator between them: after a text of 10
    // bytes it starts at payload offset 10.
    std::memcpy(frame.Payload + length, &stamp, sizeof stamp);
    Send(&frame, frame.Length);
    DebugBeep();
    // Starts the AutoClose time again, so a newer message extends the display of the earlier ones.
    lastMessageTime = Now();
    return 0;
}

int PipeServer::PipeShowMessage(const std::string& text) {
    int i = sm.AddMessage(text.c_str(), Now());
    return i < 0 ? -1 : PipeSendMessage(i);
}

bool PipeServer::PipeTrayTick(TRAY_STATE state, std::uint16_t candidate) {
    // Off battery the candidate is ignored; otherwise its changes would restart the repetition for
    // an unchanged state.
    std::uint16_t value = state == TRAY_ONBATTERY ? candidate : 0;
    std::lock_guard guard(sendLock);
    // A new state or value starts again at 0 repeats: the next six steps return true, the seventh
    // false.
    if (state != tray.State || value != tray.Value) tray = {state, value, 0};
    if (tray.Repeats >= TRAY_REPEATS) return false;
    // Counted before the check below, so steps that are held back use up repetitions too. On
    // battery a value of 21 is sent, while 20 is held back.
    ++tray.Repeats;
    // Within the last 20 seconds the countdown speaks to the companions instead.
    if (state == TRAY_ONBATTERY && value <= TRAY_COUNTDOWN_TAKES_OVER) return true;
    PIPE_CHANGEICON frame{sizeof frame, CHANGEICON, state, {}};
    frame.Value = value;
    // Written here and not through Send, which would lock sendLock a second time and hang.
    std::memcpy(&sendBuffer, &frame, sizeof frame);
    PipeWriteAll();
    return true;
}

bool PipeServer::TrayStateDiffers(TRAY_STATE state) const {
    std::lock_guard guard(sendLock);
    // Compares the state alone, not the value. Before the first step the stored state is -1.
    return state != tray.State;
}

void PipeServer::PipeAutoClose(bool autoClose) {
    std::uint32_t last = lastMessageTime;
    if (!autoClose || last == 0) return;
    // Signed 64-bit arithmetic keeps a clock that was set back from looking like a huge age: last
    // 100 and now 95 give -5, and the messages stay.
    if (std::int64_t(Now()) - std::int64_t(last) < AUTO_CLOSE_SECONDS) return;
    sm.DeleteMessage(LOCAL_MESSAGE_COUNT);
    PipeSendAbortMex();
    lastMessageTime = 0;
}

std::uint32_t PipeServer::Now() const {
    return hooks.Now ? hooks.Now() : std::uint32_t(std::time(nullptr));
}
