// Programs in the users' sessions: the companion Wardusr in every active session (from the
// logind session list), other programs for the first one, and message boxes, which the
// companions show.
#pragma once

#include "agent/companions/pipe_server.h"
#include "platform/logind.h"
#include "platform/process.h"

#include <string>
#include <sys/types.h>
#include <vector>

inline constexpr const char* COMPANION_PROGRAM = "wardusr";

// The companion's command line (CompanionLaunch), from the agent's own program folder:
// "-nt -s", with tracing "-nt -s -debug", and in a console run with tracing "-nt -m -debug".
std::vector<std::string> CompanionCommandLine(bool consoleRun, bool tracing);

// A session that gets a program: a user session ("user" class, so no greeter or lock screen),
// active or online (in the background, as a disconnected session), of a user name of two or
// more characters.
bool SessionCounts(const LOGIND_SESSION& session);

// What a program in the session needs to reach the user's desktop: the user's account
// variables, the session's display, runtime folder and session bus, and the agent's own
// KESTREL_* and ALLUSERSPROFILE settings, so that a companion finds this agent.
std::vector<std::string> SessionEnvironment(const LOGIND_SESSION& session,
                                            const PROCESS_USER& user);

// EnumerateSession: starts argv as the user of each counting session. With createPipes (the
// companions at start-up) in every such session; without it in the first only, or, when no
// session counts or logind cannot be asked, directly as the agent. Returns the pid of the
// last program started, 0 when none started.
pid_t EnumerateSession(const std::vector<std::string>& argv, bool createPipes);

// The companions at agent start-up: in a console run directly (the agent's own user and
// desktop), else one in every user session.
pid_t StartCompanions(bool consoleRun, bool tracing);

constexpr int SESSION_ANSWER_NONE = 0; // nobody was there to show it to
constexpr int SESSION_ANSWER_OK = 1;
constexpr int SESSION_ANSWER_YES = 6;

// ShowSessionMessage: the text goes to the companions as a message (it joins the message
// list, so the companion's acknowledgement works as for device messages). The companion
// offers no buttons to answer with, so a question is never answered SESSION_ANSWER_YES.
int ShowSessionMessage(PipeServer& pipe, const std::string& text);
