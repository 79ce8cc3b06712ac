// The seven actions of an event, in their order: the event log, a program, a message to the
// logged-on users, a network message, the system shutdown request, a mail and an SMS.
#pragma once

#include "agent/companions/pipe_server.h"

#include <string>

// Runs action (ACTION_KIND) of event for EventDevice, or else CurrentGroup (cbx: the CBX
// table's event) and traces it. The event tables call it through EventHooks.
void ExecuteAction(int event, int action, bool cbx);

// The actions that take the event's text.
void LogAction(int event, const std::string& text, bool cbx);
// Into the local message list, and shown by the companions.
void LocalMessageAction(const std::string& text);
// Queued for the mail thread (started when it does not run); never waits for the server.
void SendMailAction(const std::string& text);
// Sent to the [SMS_NN] recipients now, the modem opened first when it is not.
void SendSmsAction(const std::string& text);

// The companion channel that local messages go through; null (the start value) while none
// runs, when local messages go nowhere.
void SetActionPipe(PipeServer* pipe);

// At agent start: the event tables run these actions, and the GSM modem records the failed
// opening of its port in the event log.
void InstallEventActions();
