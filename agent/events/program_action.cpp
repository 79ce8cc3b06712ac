/*
 * Turns the job of an event into a running program. The job's parameter line is cut into arguments
 * first and the macros are filled in afterwards; then the File is resolved to a path that must
 * pass several file checks, and that path goes in front of the arguments for the session launch.
 * The return value tells a missing job or file from a failed start.
 */
#include "agent/events/program_action.h"

#include "agent/companions/session_launch.h"
#include "agent/events/event_message.h"
#include "agent/events/event_recorder.h"
#include "common/debug_print.h"
#include "common/folders.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr fs::perms ANY_EXECUTE =
    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Joined(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
    return line;
}

bool ConsoleDebugRun() {
    return Debug.Console && Debug.ConsoleRun;
}

} // namespace

// A quote also opens an argument, which is how "" yields an empty one; a "b c"d gives the two
// arguments a and b cd.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> args;
    std::string arg;
    bool inArg = false, quoted = false;
    for (char c : line) {
        if (!quoted && IsBlank(c)) {
            if (inArg) args.push_back(std::move(arg));
            arg.clear();
            inArg = false;
            continue;
        }
        inArg = true;
        if (c == '"')
            quoted = !quoted;
        else
            arg += c;
    }
    if (inArg) args.push_back(std::move(arg));
    return args;
}

std::string ProgramPath(const std::string& file) {
    if (file.empty()) return {};
    fs::path path = fs::path(file).is_absolute() ? fs::path(file) : fs::path(DataFolder()) / file;
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status) ||
        (status.permissions() & ANY_EXECUTE) == fs::perms::none)
        return {};
    // On failure file_size returns the largest value, so size > 0 alone would let the file
    // through; ec has to be tested too.
    std::uintmax_t size = fs::file_size(path, ec);
    return !ec && size > 0 ? path.string() : std::string();
}

int RunExecuteAction(int event, const std::string& name, bool cbx) {
    int device = EventDevice, group = CurrentGroup;
    const INI_JOB* job = EventJob(event, device, group, cbx);
    if (!job) return EXECUTE_NO_FILE;
    std::string file = Field(job->File);
    // Splitting comes before the macros are expanded, so a value with blanks or quotes stays
    // inside its one argument.
    std::vector<std::string> args = SplitCommandLine(Field(job->FileParameter));
    for (std::string& arg : args)
        BuildEventMessage(arg, name, EVENT_FREE_TEXT, false, device, group, cbx);
    if (ConsoleDebugRun())
        DebugPrintf("\nExecute -> %s:   File: %s   Command line: %s", name.c_str(), file.c_str(),
                    Joined(args).c_str());
    int result = EXECUTE_NO_FILE;
    if (std::string program = ProgramPath(file); !program.empty()) {
        args.insert(args.begin(), program);
        result = EnumerateSession(args, false) > 0 ? EXECUTE_STARTED : EXECUTE_NOT_STARTED;
    }
    if (ConsoleDebugRun()) DebugPrintf("  Result: %d\n", result);
    return result;
}
