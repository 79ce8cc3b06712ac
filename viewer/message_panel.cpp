// What the message panel's Confirm, Abort and Close do for the message it shows.
#include "common/folders.h"
#include "viewer/main_window.h"
#include "viewer/viewer_state.h"

namespace {

bool IsCommand(int context) {
    // Relies on the enum's order: 6 to 11 are the commands, MSG_CANCEL_COMMAND included. A new
    // command context must lie inside this range.
    return context >= MSG_SHUTDOWN && context <= MSG_ON_INVERTER;
}

// The page that the context's Abort (and the log messages' Close) shows again.
const char* LogPage(int context) {
    // Null for contexts without a log page. The callers pass only contexts listed here, since they
    // use the result without a check.
    switch (context) {
    case MSG_CLEAR_EVENTLOG:
    case MSG_OVERWRITE_EVENTLOG:
    case MSG_PRINT_EVENTLOG:
    case MSG_EXPORT_EVENTLOG:
        return "PanelEventlog";
    case MSG_CLEAR_DATALOG:
    case MSG_OVERWRITE_DATALOG:
    case MSG_PRINT_DATALOG:
    case MSG_LOAD_DATALOG:
    case MSG_EXPORT_DATALOG:
        return "PanelDatalog";
    default:
        return nullptr;
    }
}

} // namespace

void TMainVantor::ImageConfirmMainClick() {
    for (const char* name : {"ImageConfirmMain", "ImageAbortMain"}) Control(name)->hide();
    // The panel is hidden before the action runs, so a message that the action puts up stays
    // visible.
    Control("PanelError")->hide();
    switch (MessageContext) {
    case MSG_CLEAR_EVENTLOG:
        Control("PanelEventlog")->show();
        return ClearLog("PanelEventlog", DataFolder() + "event.log");
    case MSG_CLEAR_DATALOG:
        Control("PanelDatalog")->show();
        // With an empty path the page comes back and nothing is cleared.
        if (!DataLogPath().empty()) ClearLog("PanelDatalog", DataLogPath());
        return;
    case MSG_OVERWRITE_EVENTLOG:
        Control("PanelEventlog")->show();
        return ExportEventLog();
    case MSG_OVERWRITE_DATALOG:
        Control("PanelDatalog")->show();
        return ExportDataLog();
    default:
        if (IsCommand(MessageContext)) RunCommand(MessageContext);
    }
}

void TMainVantor::ImageAbortMainClick() {
    for (const char* name : {"ImageConfirmMain", "ImageAbortMain", "PanelError"})
        Control(name)->hide();
    if (IsCommand(MessageContext)) {
        // Contexts 6 to 8 reset their slide button first; 9 to 11 go straight back to the command
        // page.
        if (MessageContext <= MSG_TEST_BATTERY) ResetSlideButton(MessageContext);
        return ShowCommandPage();
    }
    // Contexts 0 to 3 are the clear and overwrite questions, and LogPage has a page for each of
    // them.
    if (MessageContext <= MSG_OVERWRITE_DATALOG) Control(LogPage(MessageContext))->show();
}

void TMainVantor::ImageCloseMainClick() {
    Control("ImageCloseMain")->hide();
    CloseMessagePanel();
    // CloseMessagePanel has already closed the window in this case.
    if (StartState != START_OK) return;
    switch (MessageContext) {
    case MSG_PRINT_EVENTLOG:
    case MSG_EXPORT_EVENTLOG:
    case MSG_PRINT_DATALOG:
    case MSG_LOAD_DATALOG:
    case MSG_EXPORT_DATALOG:
        Control(LogPage(MessageContext))->show();
        return;
    case MSG_COMMAND_RESULT:
        return ShowCommandPage();
    case MSG_STAY:
    case MSG_CBX:
        return;
    default:
        // Other messages end on the no-selection page, where ShowNoSelectPage decides afresh
        // whether the indicator shows.
        Control("PanelIndicator")->hide();
        ShowNoSelectPage();
    }
}
