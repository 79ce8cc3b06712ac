/*
 * Carries out one action of an event for the device or group being handled. ExecuteAction, called
 * through EventHooks once InstallEventActions has run, works out the subject, builds the message
 * and hands it to the log, the companions, the network, the mail queue or the modem. A shutdown is
 * only requested here: RequestShutdown writes to CycleState, and ControlCycle acts on it after the
 * evaluation. Local messages need the pipe that SetActionPipe stores.
 */
#include "agent/events/event_actions.h"

#include "agent/control_cycle.h"
#include "agent/events/event_message.h"
#include "agent/events/event_recorder.h"
#include "agent/events/event_tables.h"
#include "agent/events/program_action.h"
#include "common/messages/net_message.h"
#include "common/block/shared_memory.h"
#include "common/config/connection_kinds.h"
#include "common/debug_print.h"
#include "common/messages/gsm_modem.h"
#include "common/messages/net_message.h"
#include "common/messages/smtp_client.h"
#include "common/text_format.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Indexed by the action number, so the order must follow ACTION_KIND.
constexpr const char* TRACE_WORDS[ACTION_COUNT] = {"Log",      "Command", "Local", "Broadcast",
                                                   "Shutdown", "Email",   "Sms"};
constexpr int MAIL_PRIORITY = 10;
constexpr int SMS_WAIT_STEPS = 20;
constexpr auto SMS_WAIT_STEP = std::chrono::milliseconds(250);
constexpr BYTE FEW_ERRORS = 3;
constexpr BYTE ERROR_COUNT_FULL = 255;

std::atomic<PipeServer*> ActionPipe{nullptr};

// The link mark of a lost device's log line: S on a serial or modem line, else by the error
// count R, P or N.
const char* LinkReason(const SM_DEV& dev) {
    // The error count matters only off these lines: 3 gives R, 4 to 254 give N, 255 gives P.
    if (dev.Connection == CONN_SERIAL || dev.Connection == CONN_MODEM) return "S";
    if (dev.ErrorCount <= FEW_ERRORS) return "R";
    return dev.ErrorCount == ERROR_COUNT_FULL ? "P" : "N";
}

// What the action is for: the device, or else the group, or the system as a whole.
struct ACTION_SUBJECT {
    int Device = NO_INDEX;
    int Group = NO_INDEX;
    SM_DEV* Dev = nullptr;
    std::string Name = "System";
};

ACTION_SUBJECT Subject() {
    ACTION_SUBJECT subject;
    // A device goes before a group, and a device number without a block entry falls through to the
    // group or to the system.
    WORD device = EventDevice, group = CurrentGroup;
    if (device < DEVICE_COUNT && SMDevices[device]) {
        subject.Device = device;
        subject.Dev = SMDevices[device];
        subject.Name = Field(subject.Dev->Name);
    } else if (group < MAX_GROUP) {
        subject.Group = group;
        subject.Name = Field(INI.Group[group].Name);
    }
    return subject;
}

std::string TraceHead(const ACTION_SUBJECT& subject, int event, int action) {
    if (subject.Dev)
        return FormatText("\nN:%s S:%X E:%u A:%u - ", subject.Name.c_str(),
                          unsigned(subject.Dev->UPSShutStatus.StatusWord), unsigned(event),
                          unsigned(action));
    return FormatText("\nN:%s E:%u A:%u - ", subject.Name.c_str(), unsigned(event),
                      unsigned(action));
}

// The shutdown request that the control cycle carries out in the same cycle; the device's
// UPS is marked to be switched off when it has a switch-off delay.
void RequestShutdown(const ACTION_SUBJECT& subject, int event) {
    if (subject.Dev) {
        CycleState.ShutdownDeviceIndex = static_cast<WORD>(subject.Device);
        // A delay of -1 leaves the UPS unmarked, while the shutdown request itself still goes out.
        if (subject.Dev->UPSShutdownDelay != -1) subject.Dev->UPSOffState = UPSOFF_ASKED;
    } else if (subject.Group != NO_INDEX) {
        CycleState.ShutdownGroupIndex = static_cast<WORD>(subject.Group);
    }
    CycleState.ShutdownRequest = 1;
    CycleState.ShutdownReasonCode = static_cast<BYTE>(event);
    // Zero is below COUNTDOWN_START_LIMIT, so UpdateCountdown can start the companions' countdown
    // in this very cycle.
    CycleState.CountdownCandidate = 0;
}

std::string LogText(const ACTION_SUBJECT& subject, int event, bool cbx) {
    std::string text;
    BuildEventMessage(text, subject.Name, event, false, subject.Device, subject.Group, cbx);
    if (subject.Dev && event == 0 && !cbx) text += FormatText(" [%s]", LinkReason(*subject.Dev));
    return text;
}

void RecordModemOpenFailure(const char* text) {
    LogEvent(text, AGENT_EVENT_CODE, false);
}

} // namespace

void ExecuteAction(int event, int action, bool cbx) {
    if (action < 0 || action >= ACTION_COUNT) return;
    ACTION_SUBJECT subject = Subject();
    std::string text;
    // Built for every action, since the trace prints it even where the action does not use it;
    // ACTION_LOG replaces it with its own wording.
    BuildEventMessage(text, subject.Name, event, true, subject.Device, subject.Group, cbx);
    switch (action) {
    case ACTION_LOG:
        text = LogText(subject, event, cbx);
        LogAction(event, text, cbx);
        break;
    case ACTION_EXECUTE:
        RunExecuteAction(event, subject.Name, cbx);
        break;
    case ACTION_LOCAL_MESSAGE:
        LocalMessageAction(text);
        break;
    case ACTION_NET_MESSAGE:
        NetMessageAction(text);
        break;
    case ACTION_SHUTDOWN:
        RequestShutdown(subject, event);
        break;
    case ACTION_EMAIL:
        SendMailAction(text);
        break;
    case ACTION_SMS:
        SendSmsAction(text);
        break;
    }
    std::string trace =
        TraceHead(subject, event, action) + TRACE_WORDS[action] + "->" + text + "\n";
    DebugPrint(trace.c_str());
}

void LogAction(int event, const std::string& text, bool cbx) {
    LogEvent(text.c_str(), static_cast<unsigned>(event), cbx);
}

void LocalMessageAction(const std::string& text) {
    // Read once, so the test and the call use the same pointer even if SetActionPipe runs in
    // between.
    if (PipeServer* pipe = ActionPipe) pipe->PipeShowMessage(text);
}

void SendMailAction(const std::string& text) {
    if (!MailSystemStarted()) MAPI_InitApplication();
    // A failed start and a refused mail both end in the trace line below; the mail is not tried
    // again here.
    if (MailSystemStarted() && MAPI_QueueMail(text.c_str(), MAIL_PRIORITY) == 0) return;
    DebugPrint("\nMAPI_InitApplication return error !\n");
}

void SendSmsAction(const std::string& text) {
    int result = GsmInitialised() ? 0 : GSM_InitApplication();
    // The modem's state decides, not the result, which serves only the trace.
    if (!GsmInitialised()) {
        DebugPrint(FormatText("\nGSM_InitApplication return error: %i !\n", result).c_str());
        return;
    }
    // Waits for a sending in progress at most 20 x 250 ms = 5 s, holding up the caller, and then
    // goes on in either case.
    for (int i = 0; i < SMS_WAIT_STEPS && GsmSending; ++i)
        std::this_thread::sleep_for(SMS_WAIT_STEP);
    SendSmsText(text.c_str());
}

void SetActionPipe(PipeServer* pipe) {
    // Only the pointer is kept, so the pipe must outlive its use here; set null before it is
    // destroyed.
    ActionPipe = pipe;
}

void InstallEventActions() {
    EventHooks.ExecuteAction = ExecuteAction;
    GsmBinding.RecordOpenFailure = RecordModemOpenFailure;
}
