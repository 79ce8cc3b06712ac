/*
 * Takes the computer down, or into hibernation, and switches its UPS units off with a delay.
 * ShutdownProcedure admits one run at a time; RunProcedure then records the reason, sends the
 * UPS-off commands for the mode, runs the user shutdown file and has logind carry out the
 * configured request. The UPS units already count down while the later steps run, so the smallest
 * delay sent also limits the wait for the user file. A hibernating run stays in the procedure
 * until NotifyResume raises the resume count, and then resets event and countdown state.
 * EndShutdownWaits cuts short both that wait and the one for the user file.
 */
#include "agent/shutdown/shutdown_procedure.h"

#include "agent/agent_main.h"
#include "agent/agent_threads.h"
#include "agent/companions/companion_channel.h"
#include "agent/companions/session_launch.h"
#include "agent/control_cycle.h"
#include "agent/events/event_recorder.h"
#include "agent/events/event_tables.h"
#include "agent/events/parallel_groups.h"
#include "agent/events/ups_events.h"
#include "agent/shutdown/countdown.h"
#include "agent/shutdown/ups_commands.h"
#include "common/agent_utils.h"
#include "common/block/shared_memory.h"
#include "common/block/ups_command_frames.h"
#include "common/config/connection_kinds.h"
#include "common/debug_print.h"
#include "common/language_texts.h"
#include "platform/file_status.h"
#include "platform/logind.h"
#include "platform/process.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

SHUTDOWN_WAITS ShutdownWaits;

namespace {

using namespace std::chrono_literals;

constexpr int TEXT_SHUTDOWN = 12;
constexpr int TEXT_USER_FILE = 14;
constexpr unsigned SHUTDOWN_EVENT_CODE = 98;
constexpr WORD LOCAL_UPS_OFF_DELAY = 60; // seconds, SHUTDOWN_LOCAL_UPS
constexpr WORD GROUP_REBOOT = 1;         // minutes, a group that allows the restart
constexpr int CALLEXIT_USER_FILE = 0x1;
constexpr int CALLEXIT_EVENTS = 0x2;
constexpr unsigned long REASON_POWER_SUPPLY = 0x8006000A; // planned; power; power supply
constexpr unsigned long REASON_NONE_GIVEN = 0xFFFFFFFF;
// The longest a wait goes without looking at waitsEnded: EndShutdownWaits sets the flag but wakes
// nobody.
constexpr auto WAIT_SLICE = 100ms;
// The part of UPSShutStatus that starts afresh after a resume: StatusWord to BatteryCount.
constexpr std::size_t SHUT_STATUS_RESET_BYTES = offsetof(UPS_SHUT_STATUS, BatteryLife);
// Guards the memset in ResetAfterResume: a field added or resized ahead of BatteryLife stops the
// build instead of silently changing what a resume clears.
static_assert(SHUT_STATUS_RESET_BYTES == 16);

// Set around the request to the system and kept once it is accepted; a failed request or a
// finished resume clears it. While it is set, ShutdownProcedure starts nothing and answers
// SHUTDOWN_GOING_DOWN.
std::atomic<bool> underWay{false};
// Covers the whole procedure, including the UPS-off and user file steps that come before underWay
// is set.
std::atomic<bool> running{false};
// A count instead of a flag, so that a resume arriving before AwaitResume starts to wait is not
// lost.
std::atomic<std::uint64_t> resumes{0};
std::atomic<bool> waitsEnded{false};

void Pause(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
}

bool ConsoleDebugRun() {
    return Debug.ConsoleRun && Debug.Console;
}

// A message box titled "DEBUG" of a console debug run: the companions show it as a message.
int ShowDebugMessage(const char* text) {
    // SESSION_ANSWER_NONE also stands for a missing pipe. CallExit goes on only with a yes, so a
    // console debug run without a pipe does not shut the system down.
    if (!ConsoleDebugRun()) return SESSION_ANSWER_NONE;
    std::shared_ptr<PipeServer> pipe = AgentPipe();
    return pipe ? ShowSessionMessage(*pipe, text) : SESSION_ANSWER_NONE;
}

void RecordShutdownStart() {
    char text[320];
    const unsigned reason = ShutdownState.ShutdownReason;
    // A shutdown on battery shows a second number, ShutdownTimeReason, after the reason.
    if (reason == REASON_ON_BATTERY)
        std::snprintf(text, sizeof text, "%s             [%u-%u]", Text(TEXT_SHUTDOWN), reason,
                      unsigned(ShutdownTimeReason));
    else
        std::snprintf(text, sizeof text, "%s             [%u]", Text(TEXT_SHUTDOWN), reason);
    LogEvent(text, SHUTDOWN_EVENT_CODE, false);
}

// The smallest delay of the UPS-off commands that went out, which bounds the user file's run.
struct UPS_OFF_SENT {
    // Kept apart from Smallest, because a delay of 0 is a possible value and must not read as
    // "nothing sent".
    bool Any = false;
    WORD Smallest = 0;

    // Delays of 120 and 60 s give the user file 60 s; with no command sent the configured limit
    // holds. A delay of 0 starts the file without waiting for it.
    std::chrono::milliseconds UserFileLimit() const {
        return Any ? std::chrono::milliseconds(std::chrono::seconds(Smallest))
                   : ShutdownWaits.UserFileLimit;
    }
};

void SendUpsOff(int device, WORD delay, WORD reboot, UPS_OFF_SENT& sent) {
    // A refused command starts no countdown, so its delay must not shorten the user file's time.
    // The pause follows either way and spaces the commands.
    if (CorvaneUPSOFF(WORD(device), delay, reboot) != UPSCMD_REFUSED) {
        sent.Smallest = sent.Any ? std::min(sent.Smallest, delay) : delay;
        sent.Any = true;
    }
    Pause(ShutdownWaits.Step);
}

bool Configured(int device) {
    return SMDevices[device] && SMDevices[device]->Name[0] != '\0';
}

void LocalUpsOff(UPS_OFF_SENT& sent) {
    for (int device = 0; device < SM_DEV_COUNT; ++device) {
        // All configured serial devices get the fixed 60 s here; their own UPSShutdownDelay is not
        // used, unlike in SwitchLocalUpsOff.
        if (!Configured(device) || SMDevices[device]->Connection != CONN_SERIAL) continue;
        DebugPrintf("\n\rCorvaneUPSOFF ... Device:%i  Time:%i", device, int(LOCAL_UPS_OFF_DELAY));
        SendUpsOff(device, LOCAL_UPS_OFF_DELAY, NO_RESTART, sent);
    }
}

void GroupUpsOff(UPS_OFF_SENT& sent) {
    const WORD index = ShutdownState.ShutdownGroup;
    if (index >= MAX_GROUP) return;
    const INI_GROUP& group = INI.Group[index];
    // A group that does not allow the UPS shutdown sends nothing, which leaves the user file its
    // configured limit.
    for (int slot = 0; slot < MAX_GROUP_UPS && group.AllowedUPSShutdown; ++slot) {
        const WORD member = group.UPS[slot];
        // Members are numbered from 1 and 0 is an empty slot: member 1 is device 0, hence the
        // member - 1 below.
        if (member == 0 || member > SM_DEV_COUNT) continue;
        const WORD reboot = group.AllowedUPSReboot ? GROUP_REBOOT : NO_RESTART;
        DebugPrintf("\n\rCorvaneUPSOFF (G:%X) ... Device:%i(%i)  Delay:%i Reboot:%i",
                    unsigned(index), slot, member - 1, int(group.UPSShutdownDelay),
                    int(std::int16_t(reboot)));
        SendUpsOff(member - 1, group.UPSShutdownDelay, reboot, sent);
    }
}

void MarkedUpsOff(UPS_OFF_SENT& sent) {
    for (int device = 0; device < SM_DEV_COUNT; ++device) {
        SM_DEV* dev = SMDevices[device];
        if (!dev || dev->UPSOffState != UPSOFF_ASKED) continue;
        DebugPrintf("\n\rSendUpsOff ... Device:%i", device);
        if (dev->UPSShutdownDelay != 0 && dev->UPSShutdownDelay != -1)
            SendUpsOff(device, WORD(dev->UPSShutdownDelay), WORD(dev->UPSReboot), sent);
        // The mark moves on even when the delay is 0 or -1 and no command went out, so a later run
        // does not take up the same request again.
        dev->UPSOffState = UPSOFF_SENT;
    }
}

UPS_OFF_SENT SwitchUpsOff(int mode) {
    UPS_OFF_SENT sent;
    // Without the shared memory header no device is looked at; the shutdown itself goes on.
    if (!SMHeader) return sent;
    if (mode == SHUTDOWN_LOCAL_UPS)
        LocalUpsOff(sent);
    else if (mode == SHUTDOWN_GROUP_UPS)
        GroupUpsOff(sent);
    else
        MarkedUpsOff(sent);
    return sent;
}

const char* UnsafeReason(const FILE_STATUS& status) {
    if (status.SymbolicLink) return "a symbolic link";
    if (!status.Regular) return "not a regular file";
    if (status.Owner != 0) return "not owned by root";
    // Octal 022 is the write bit of group and of others: 0755 passes, 0775 leaves 020 and is
    // refused.
    if (status.Mode & 022) return "writable by group or others";
    return nullptr;
}

// What the helper thread that waits for the user file's end reports.
struct USER_FILE_WAIT {
    // Guards the fields below: the helper thread writes them while RunUserShutFile may be waiting
    // on Ended.
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;
    int Error = 0;
    int ExitStatus = -1;
};

void UserShutFileStep(bool events, std::chrono::milliseconds limit) {
    const std::string path = UserShutFilePath();
    DebugPrint("\n\rTry run user shutdown file: ");
    DebugPrint(path.c_str());
    FILE_STATUS status;
    // With no file there is neither an event nor a beep. This status only settles that the file is
    // present; RunUserShutFile reads it again and checks type, owner and mode.
    if (LinkStatus(path, status) != 0) return;
    if (events) LogEvent(Text(TEXT_USER_FILE), AGENT_EVENT_CODE, false);
    DebugPrint("\n\rUser shutdown file opened ");
    Pause(ShutdownWaits.Step);
    USER_FILE_RUN run = RunUserShutFile(path, limit);
    DebugPrint("\n\rUser shutdown file executed ");
    Pause(ShutdownWaits.Step);
    // Nothing is returned to CallExit: a user file that is refused, fails or overruns its limit
    // does not hold up the shutdown. An overrun gives no beep.
    if (run == USER_FILE_RUN::Failed || run == USER_FILE_RUN::Refused) DebugBeep();
    if (!events) return;
    char text[320];
    std::snprintf(text, sizeof text, "%s ->", Text(TEXT_SHUTDOWN));
    LogEvent(text, AGENT_EVENT_CODE, false);
}

enum class REQUEST_CALL { PowerOff, Reboot, LogOff, Hibernate };

// One request of the ShutdownType table, with the texts that trace it.
struct SYSTEM_REQUEST {
    REQUEST_CALL Call;
    int Flags; // ExitWindowsEx flags the trace shows; -1 for the requests of other names
    unsigned long Reason;
    // Formatted with Flags and Reason when Flags is 0 or more, otherwise printed as it stands. A
    // request with Flags -1 therefore needs a text without conversions.
    const char* Trace;
    // Must hold exactly one %lX, which takes the errno in hexadecimal: 16 shows as 10.
    const char* ErrorTrace;
    const char* DebugText;
};

constexpr SYSTEM_REQUEST ExitRequest(REQUEST_CALL call, int flags,
                                     unsigned long reason = REASON_POWER_SUPPLY) {
    return {call,
            flags,
            reason,
            "\n\rExitWindowsEx param1:%X param2:%lX ",
            "\n\rExitWindowsEx error: %lX ",
            "SHUTDOWN ERROR: ExitWindowsEx."};
}
constexpr SYSTEM_REQUEST INITIATE_SHUTDOWN = {REQUEST_CALL::PowerOff,
                                              -1,
                                              0,
                                              "\n\rInitiateSystemShutdown ",
                                              "\n\rInitiateSystemShutdown error: %lX ",
                                              "SHUTDOWN ERROR: InitiateSystemShutdown."};
constexpr SYSTEM_REQUEST HIBERNATE_NO_FORCE = {REQUEST_CALL::Hibernate,
                                               -1,
                                               0,
                                               "\n\rSetSystemPowerState no force ",
                                               "\n\rSetSystemPowerState no force error: %lX ",
                                               "SHUTDOWN ERROR: SetSystemPowerState no force."};
constexpr SYSTEM_REQUEST HIBERNATE_FORCE = {REQUEST_CALL::Hibernate,
                                            -1,
                                            0,
                                            "\n\rSetSystemPowerState force ",
                                            "\n\rSetSystemPowerState force error: %lX ",
                                            "SHUTDOWN ERROR: SetSystemPowerState force."};
constexpr SYSTEM_REQUEST HIBERNATE_BY_ITSELF = {
    REQUEST_CALL::Hibernate,
    -1,
    0,
    "\n\rSetSystemPowerState force shutdown ",
    "SetSystemPowerState force shutdown error: %lX ",
    "SHUTDOWN ERROR: SetSystemPowerState force shutdown."};

// ShutdownType 0-7, 9 and 10; 8 is 0 and then 7.
SYSTEM_REQUEST RequestOf(BYTE type) {
    // Call alone decides what logind is asked. Types 0, 1, 4, 5 and 7 all become PowerOff and
    // differ just in their trace texts, and types 2 and 6 both end the sessions.
    switch (type) {
    case 0:
        return ExitRequest(REQUEST_CALL::PowerOff, 5);
    case 1:
        return ExitRequest(REQUEST_CALL::PowerOff, 13);
    case 2:
        return ExitRequest(REQUEST_CALL::LogOff, 4);
    case 3:
        return ExitRequest(REQUEST_CALL::Reboot, 6);
    case 4:
        return ExitRequest(REQUEST_CALL::PowerOff, 1);
    case 5:
        return ExitRequest(REQUEST_CALL::PowerOff, 8);
    case 6:
        return ExitRequest(REQUEST_CALL::LogOff, 0, REASON_NONE_GIVEN);
    case 7:
        return INITIATE_SHUTDOWN;
    case 9:
        return HIBERNATE_NO_FORCE;
    case 10:
        return HIBERNATE_FORCE;
    // A type outside the table, 11 for example, logs the users off and leaves the machine on. Type
    // 8 does not get here, since SystemRequest splits it up first.
    default:
        return ExitRequest(REQUEST_CALL::LogOff, 0);
    }
}

bool Hibernates(BYTE type) {
    return type == 9 || type == 10;
}

// Log-off: every user session ends.
int LogOffSessions(Logind& logind) {
    // Stops at the first error, which leaves the remaining sessions running. With no session to
    // end the result is 0, a success.
    std::vector<LOGIND_SESSION> sessions;
    if (int error = logind.ListSessions(sessions)) return error;
    for (const LOGIND_SESSION& session : sessions)
        if (SessionCounts(session))
            if (int error = logind.TerminateSession(session.Id)) return error;
    return 0;
}

int CallLogind(REQUEST_CALL call, std::string& errorText) {
    int error = 0;
    std::unique_ptr<Logind> logind = Logind::Connect(error);
    if (!logind) {
        errorText = std::string("no system bus: ") + std::strerror(error);
        return error;
    }
    switch (call) {
    case REQUEST_CALL::PowerOff:
        error = logind->PowerOff();
        break;
    case REQUEST_CALL::Reboot:
        error = logind->Reboot();
        break;
    case REQUEST_CALL::LogOff:
        error = LogOffSessions(*logind);
        break;
    case REQUEST_CALL::Hibernate:
        error = logind->Hibernate();
        break;
    }
    // Taken over into the caller's string here, because the connection object is destroyed on
    // return.
    errorText = logind->ErrorText();
    return error;
}

// The request as logind carries it. A failure is traced, recorded (the computer stays up
// while its UPS units count down) and shown in a console debug run; 0, or the errno.
int SendSystemRequest(const SYSTEM_REQUEST& request) {
    if (request.Flags >= 0)
        DebugPrintf(request.Trace, unsigned(request.Flags), request.Reason);
    else
        DebugPrint(request.Trace);
    std::string errorText;
    int error = CallLogind(request.Call, errorText);
    if (error == 0) return 0;
    char text[320];
    int length = std::snprintf(text, sizeof text, request.ErrorTrace, (unsigned long)error);
    // Appends at the end of the first text. That relies on the error traces being far shorter than
    // the buffer, as snprintf returns the length it needed and not the length it wrote; a long
    // errorText is merely cut.
    std::snprintf(text + length, sizeof text - length, "(%s)", errorText.c_str());
    DebugPrint(text);
    // The event text goes without the leading line break of the trace. HIBERNATE_BY_ITSELF has
    // none, and strspn then skips nothing.
    const char* recorded = text + std::strspn(text, "\n\r");
    LogEvent(recorded, AGENT_EVENT_CODE, false);
    ShowDebugMessage(request.DebugText);
    return error;
}

// ShutdownType 8 asks a second time, in the other form, only when the first was refused.
int SystemRequest(BYTE type) {
    if (type != 8) return SendSystemRequest(RequestOf(type));
    // Both requests of type 8 reach logind as PowerOff. A refusal of the first is recorded like
    // any other, but the result returned is that of the second.
    int error = SendSystemRequest(RequestOf(0));
    if (error == 0) return 0;
    Pause(ShutdownWaits.Request);
    return SendSystemRequest(INITIATE_SHUTDOWN);
}

// 1 when the system shutdown is not going ahead: refused in a console debug run, or the
// request failed. 0 once the system was asked (or hibernation is left to the procedure).
int CallExit(int flags, std::chrono::milliseconds limit) {
    DebugPrint("\n\rCallExit start");
    if (flags & CALLEXIT_USER_FILE) UserShutFileStep(flags & CALLEXIT_EVENTS, limit);
    // The question comes after the UPS-off commands and the user file, so answering no stops the
    // system request but takes neither of them back.
    if (ConsoleDebugRun() &&
        ShowDebugMessage("Shutdown - System shutdown ? ") != SESSION_ANSWER_YES) {
        DebugPrint("\n\rCallExit quit by user!");
        return 1;
    }
    DebugPrintf("\n\rShutdown type: %i   Hibernate support: %i", int(INI.System.ShutdownType),
                int(INI.System.HibernateSupport));
    // HibernateSupport overrides ShutdownType: nothing is asked here, and RunProcedure goes on to
    // HibernateByItself, which sends its own request.
    if (INI.System.HibernateSupport) {
        DebugPrint("\n\rCallExit hibernate exit");
        return 0;
    }
    // Marked before the request: logind announces our own shutdown while we ask for it.
    underWay = true;
    int error = SystemRequest(INI.System.ShutdownType);
    // Left set, it would make ShutdownProcedure turn down later shutdowns as already under way.
    if (error) underWay = false;
    if (error == 0 && !Hibernates(INI.System.ShutdownType)) DebugPrint("\n\rCallExit done");
    Pause(ShutdownWaits.Request);
    return error ? 1 : 0;
}

// The threads' hang check rests while the computer sleeps and takes fresh heartbeats after.
class HangCheckRest {
  public:
    // The exchange remembers the former value, so a hang check that was already switched off stays
    // off afterwards.
    HangCheckRest() : saved(NoThreadTest.exchange(true)) {}
    ~HangCheckRest() {
        // Heartbeats first, then the check: in the other order the time slept could be taken for a
        // hung thread.
        RefreshHeartbeats();
        NoThreadTest = saved;
    }

  private:
    bool saved;
};

// After a resume the agent starts afresh: fresh event states, no countdown, nothing pending.
void ResetAfterResume() {
    SetAgentTime();
    RefreshHeartbeats();
    SetBlockCountdown(COUNTDOWN_NONE);
    for (int device = 0; device < SM_DEV_COUNT; ++device) {
        // A device slot may be empty, while its event states exist regardless and are cleared for
        // all slots.
        if (SMDevices[device])
            std::memset(&SMDevices[device]->UPSShutStatus, 0, SHUT_STATUS_RESET_BYTES);
        for (EVENT_STATE& event : DeviceEvents[device]) event.Active = 0, event.StartTime = 0;
    }
    for (auto& group : GroupEvents)
        for (GROUP_EVENT_STATE& event : group) event.Active = 0, event.StartTime = 0;
    ResetGroupBatteryTimes();
    ResetCycleState();
    // Comes last, so no new shutdown starts from the old event states while they are being
    // cleared.
    underWay = false;
}

// Waits for the resume that follows the hibernation; resumesBefore is the count of resumes
// before the request.
int AwaitResume(std::uint64_t resumesBefore) {
    while (resumes == resumesBefore && !waitsEnded) Pause(WAIT_SLICE);
    // Ending the waits is no resume: the states are not reset and underWay stays set. A real
    // resume shows as a changed count, for example 3 after a resumesBefore of 2.
    if (waitsEnded) return SHUTDOWN_GOING_DOWN;
    Pause(ShutdownWaits.Request);
    ResetAfterResume();
    return SHUTDOWN_RESUMED;
}

int HibernateByItself(std::uint64_t resumesBefore) {
    DebugPrint("\n\rNot exit - hibernate mode\n\r");
    // Begins before the request, so the hang check already rests when the computer goes to sleep,
    // and ends on both ways out.
    HangCheckRest rest;
    LogEvent("Hibernation state forced", AGENT_EVENT_CODE, false);
    if (SendSystemRequest(HIBERNATE_BY_ITSELF) != 0) {
        // RunProcedure set this before the call. With the countdown cancelled as well, a later
        // ShutdownProcedure can try again.
        underWay = false;
        CancelCountdown();
        return SHUTDOWN_REFUSED;
    }
    return AwaitResume(resumesBefore);
}

int RunProcedure(int mode) {
    DebugPrint("\n\rStart system shutdown procedure");
    RecordShutdownStart();
    // Read before anything is sent: taken after the request, the count could already include the
    // resume, and AwaitResume would wait for another one.
    const std::uint64_t resumesBefore = resumes;
    UPS_OFF_SENT sent = SwitchUpsOff(mode);
    Pause(ShutdownWaits.Settle);
    DebugPrint("\n\rWIN32: CallExit");
    if (CallExit(CALLEXIT_USER_FILE | CALLEXIT_EVENTS, sent.UserFileLimit()) == 1) {
        CancelCountdown();
        return SHUTDOWN_REFUSED;
    }
    // Needed for HibernateSupport, where CallExit returned 0 without setting it; in the other
    // cases it is set already.
    underWay = true;
    if (INI.System.HibernateSupport) return HibernateByItself(resumesBefore);
    if (Hibernates(INI.System.ShutdownType)) {
        HangCheckRest rest;
        return AwaitResume(resumesBefore);
    }
    DebugPrint("\n\rExit of program\n\r");
    return SHUTDOWN_GOING_DOWN;
}

} // namespace

void ConnectShutdownToCycle() {
    ControlHooks.BeginCountdown = BeginCountdown;
    ControlHooks.CancelCountdown = CancelCountdown;
    ControlHooks.ShutdownProcedure = ShutdownProcedure;
}

int ShutdownProcedure(int mode) {
    if (underWay) {
        DebugPrint("\n\rShutdown: the system shutdown is under way");
        return SHUTDOWN_GOING_DOWN;
    }
    // Tests and sets in one step, so of two threads arriving together one runs the procedure and
    // the other is refused.
    if (running.exchange(true)) {
        DebugPrint("\n\rShutdown: the shutdown procedure runs already");
        return SHUTDOWN_REFUSED;
    }
    int result = RunProcedure(mode);
    running = false;
    return result;
}

USER_FILE_RUN RunUserShutFile(const std::string& path, std::chrono::milliseconds limit) {
    FILE_STATUS status;
    if (LinkStatus(path, status) != 0) return USER_FILE_RUN::Missing;
    if (const char* why = UnsafeReason(status)) {
        DebugPrintf("\n\rUser shutdown file refused, %s: %s", why, path.c_str());
        return USER_FILE_RUN::Refused;
    }
    // Owned jointly with the helper thread, which is detached and may outlive this call when the
    // limit passes. For the same reason the thread captures its own copies of wait and path.
    auto wait = std::make_shared<USER_FILE_WAIT>();
    // The helper waits for the program's end and reaps it, also after the limit has passed.
    std::thread([wait, path] {
        PROCESS_RESULT result = RunProcess({path}, true);
        std::lock_guard guard(wait->Lock);
        wait->Done = true;
        wait->Error = result.Error;
        wait->ExitStatus = result.ExitStatus;
        wait->Ended.notify_all();
    }).detach();
    // The steady clock keeps the limit right when the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(wait->Lock);
    // wait_for gives up the lock while it sleeps, which lets the helper report. Done is tested
    // again after the loop, so a file that ends in the last slice still counts as ended.
    while (!wait->Done && !waitsEnded && std::chrono::steady_clock::now() < deadline)
        wait->Ended.wait_for(lock, WAIT_SLICE);
    // Reached at the limit, and earlier when EndShutdownWaits is called. The program is not
    // killed; the helper goes on waiting for it.
    if (!wait->Done) {
        DebugPrintf("\n\rUser shutdown file still runs after %lld s, the shutdown goes on",
                    (long long)std::chrono::duration_cast<std::chrono::seconds>(limit).count());
        return USER_FILE_RUN::TimedOut;
    }
    // Error means that the program could not be started. One that ran and ended with a non-zero
    // status still counts as Ran.
    if (wait->Error) {
        DebugPrintf("\n\rUser shutdown file not started: %s", std::strerror(wait->Error));
        return USER_FILE_RUN::Failed;
    }
    DebugPrintf("\n\rUser shutdown file ended [%d]", wait->ExitStatus);
    return USER_FILE_RUN::Ran;
}

int FirstSerialDevice() {
    if (!SMHeader) return -1;
    // The lowest index wins when several serial devices are configured.
    for (int device = 0; device < SM_DEV_COUNT; ++device)
        if (Configured(device) && SMDevices[device]->Connection == CONN_SERIAL) return device;
    return -1;
}

void SwitchLocalUpsOff(WORD extraDelay) {
    const int device = FirstSerialDevice();
    if (device < 0) {
        DebugPrint("\n\rShutdown: no local UPS !");
        return;
    }
    DebugPrint("\n\rShutdown: Local UPS will be off NOW !");
    // A device whose UPS shutdown is off (-1) adds no delay of its own.
    const int own = std::max<int>(SMDevices[device]->UPSShutdownDelay, 0);
    // The sum is formed as int and capped, because a WORD would wrap: 30000 + 60000 gives 65534
    // here instead of 24464. A device with -1 and an extra delay of 30 is switched off after 30 s.
    const WORD delay = WORD(std::min(own + int(extraDelay), 0xFFFE));
    if (int result = CorvaneUPSOFF(WORD(device), delay, NO_RESTART))
        DebugPrintf("\n\rShutdown: UPS-off of device %d not done [%d]", device, result);
}

bool SystemShutdownUnderWay() {
    return underWay;
}

void ForgetSystemShutdownForTest() {
    underWay = false;
}

void NotifyResume() {
    // Just counts. The reset is done by the thread waiting in AwaitResume, so a resume that no
    // procedure waits for changes no other state here.
    ++resumes;
}

void EndShutdownWaits(bool end) {
    // Stays in force until called with false: meanwhile a user file is started but not waited for,
    // and AwaitResume returns without a resume.
    waitsEnded = end;
}
