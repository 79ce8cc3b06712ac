/*
 * Starts the companion program, either directly as a child of the agent or once in each login
 * session that counts, under that session's user. StartCompanions builds the command line and
 * chooses the way; EnumerateSession asks logind for the sessions, and StartInSession looks up the
 * user and builds a fresh environment. Failures are traced and show up as a zero or missing pid,
 * so one session that fails does not keep the others from getting theirs. ShowSessionMessage uses
 * the pipe to reach companions already connected.
 */
#include "agent/companions/session_launch.h"

#include "common/debug_print.h"
#include "common/folders.h"

#include <cstdlib>

namespace {

constexpr const char* SESSION_PATH = "PATH=/usr/local/bin:/usr/bin:/bin";
// Passed on from the agent's own environment, since a session start otherwise gets only the
// variables built in SessionEnvironment.
constexpr const char* AGENT_SETTINGS[] = {"KESTREL_INSTANCE", "KESTREL_RUNTIME_DIR",
                                          "ALLUSERSPROFILE"};

// For trace lines only: arguments are not quoted, so one that contains blanks cannot be told from
// two.
std::string Joined(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + arg;
    return line;
}

void TraceStartFailure(int error, const std::vector<std::string>& argv) {
    if (Debug.Level > 3)
        DebugPrintf("\nErrore in apertura processo %li %s", (long)error, Joined(argv).c_str());
}

pid_t StartDirectly(const std::vector<std::string>& argv) {
    PROCESS_RESULT result = RunProcess(argv, false);
    if (result.Error) TraceStartFailure(result.Error, argv);
    return result.Pid;
}

pid_t StartInSession(const std::vector<std::string>& argv, const LOGIND_SESSION& session) {
    PROCESS_USER user;
    // Without the user record there is no home, shell or name to start with, so this session is
    // skipped with pid 0.
    if (!FindProcessUser(session.Uid, user)) {
        DebugPrint("\nTokHandle nullo: stop startProcess");
        return 0;
    }
    PROCESS_RESULT result = RunProcessAsUser(argv, user, SessionEnvironment(session, user), false);
    if (result.Error) TraceStartFailure(result.Error, argv);
    return result.Pid;
}

// The sessions that count; empty when logind cannot be asked.
std::vector<LOGIND_SESSION> CountingSessions() {
    std::vector<LOGIND_SESSION> sessions, counting;
    int error = 0;
    std::unique_ptr<Logind> logind = Logind::Connect(error);
    if (logind) error = logind->ListSessions(sessions);
    // Covers both failures: no connection leaves logind null, hence the fixed text, while a failed
    // listing has its own error text.
    if (error && Debug.Level > 3)
        DebugPrintf("\nEnumerateSession: no session list (%s)",
                    logind ? logind->ErrorText().c_str() : "no system bus");
    for (const LOGIND_SESSION& s : sessions) {
        if (Debug.Level > 3)
            DebugPrintf("\nEnumerateSession - User: %s, Session: %s, State: %s", s.Name.c_str(),
                        s.Id.c_str(), s.State.c_str());
        if (SessionCounts(s)) counting.push_back(s);
    }
    return counting;
}

} // namespace

std::vector<std::string> CompanionCommandLine(bool consoleRun, bool tracing) {
    std::vector<std::string> argv = {ProgramFolder() + COMPANION_PROGRAM, "-nt"};
    // Only a console run with tracing gets -m: it yields "-nt -m -debug", a traced service run
    // "-nt -s -debug", and a run without tracing "-nt -s".
    argv.push_back(consoleRun && tracing ? "-m" : "-s");
    if (tracing) argv.push_back("-debug");
    return argv;
}

bool SessionCounts(const LOGIND_SESSION& session) {
    // Sessions of another class or state are left out, and so is a user name of a single
    // character.
    return session.Class == "user" && session.Name.size() >= 2 &&
           (session.State == "active" || session.State == "online");
}

std::vector<std::string> SessionEnvironment(const LOGIND_SESSION& session,
                                            const PROCESS_USER& user) {
    std::vector<std::string> env = {"HOME=" + user.Home,    "USER=" + user.Name,
                                    "LOGNAME=" + user.Name, "SHELL=" + user.Shell,
                                    SESSION_PATH,           "XDG_SESSION_ID=" + session.Id};
    // Optional values are left out when empty, so the companion sees the variable as unset and not
    // as an empty string.
    if (!session.Type.empty()) env.push_back("XDG_SESSION_TYPE=" + session.Type);
    if (!session.Seat.empty()) env.push_back("XDG_SEAT=" + session.Seat);
    if (!session.Display.empty()) env.push_back("DISPLAY=" + session.Display);
    if (!session.RuntimePath.empty()) {
        env.push_back("XDG_RUNTIME_DIR=" + session.RuntimePath);
        // Derived from the runtime folder: /run/user/1000 gives unix:path=/run/user/1000/bus.
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + session.RuntimePath + "/bus");
    }
    for (const char* name : AGENT_SETTINGS) {
        const char* value = std::getenv(name);
        if (value && *value) env.push_back(std::string(name) + "=" + value);
    }
    return env;
}

pid_t EnumerateSession(const std::vector<std::string>& argv, bool createPipes) {
    std::vector<LOGIND_SESSION> sessions = CountingSessions();
    // With createPipes no session means no companion, and 0 is returned. Without it the program is
    // started directly instead. A logind failure looks the same as an empty list here.
    if (sessions.empty()) return createPipes ? 0 : StartDirectly(argv);
    pid_t last = 0;
    for (const LOGIND_SESSION& session : sessions) {
        pid_t pid = StartInSession(argv, session);
        // A failed start does not overwrite an earlier pid, so the result is 0 only if no start
        // succeeded.
        if (pid) last = pid;
        // Without createPipes one companion is enough: the loop goes on past failures and ends at
        // the first success.
        if (pid && !createPipes) break;
    }
    return last;
}

pid_t StartCompanions(bool consoleRun, bool tracing) {
    std::vector<std::string> argv = CompanionCommandLine(consoleRun, tracing);
    // Passes createPipes as true, so a service run starts companions only inside sessions and has
    // no direct fallback.
    return consoleRun ? StartDirectly(argv) : EnumerateSession(argv, true);
}

int ShowSessionMessage(PipeServer& pipe, const std::string& text) {
    // Checked first so that a text nobody can see is not added to the message list.
    if (pipe.ConnectedCount() == 0) return SESSION_ANSWER_NONE;
    // OK means that the list took the text and the frame was handed to the send step; it does not
    // wait for a user to acknowledge it.
    return pipe.PipeShowMessage(text) == 0 ? SESSION_ANSWER_OK : SESSION_ANSWER_NONE;
}
