/*
 * Turns the program arguments into one action plus options, then either carries out that single
 * administrative step or enters the agent. WardsvcMain drives it: ParseAgentOptions walks the
 * arguments, the results are copied into the globals NoComm, NoThreadTest and
 * PendingShutdownMinutes, and RunAction picks the branch. The copy has to come before RunAction,
 * because RunAgent is called from there and takes no arguments. Debug settings take another path:
 * they are written into the global Debug during the walk itself.
 */
#include "agent/command_line.h"

#include "agent/agent_main.h"
#include "agent/agent_threads.h"
#include "agent/error_message.h"
#include "agent/service_install.h"
#include "platform/signals.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

std::atomic<unsigned> PendingShutdownMinutes{0};

namespace {

constexpr const char* kUsageLines[] = {
    "      -install      to install service \n",
    "      -remove       to uninstall service \n",
    "      -debug        to debugging how console app\n",
    "      -debugmax     to max.debugging how console app\n",
    "      -log          to debugging how console and log to file\n",
    "      -logmax       to max.debugging how console and log to file\n",
    "      -help         to get this help\n",
    "      -quit         to quit all shared programs\n",
    "      -stop         to stop Warden service\n",
    "      -start        to start Warden service\n",
    "      -restart      to restart Warden service\n",
    "      -shutdown m   to shutdown system and switch off local UPS after m minutes\n",
    "      -nocomm       to no communication with devices\n",
    "      -nothreadtest to not test threads from hang\n",
};

// Only switches things on, so options add up: -debug after -logmax leaves the log and level 10 in
// place.
void SetDebug(DEBUG_STATE& debug, bool log, bool max) {
    debug.Console = true;
    debug.ConsoleRun = true;
    if (log) debug.Log = true;
    if (max) debug.Level = debug.NetLevel = 10;
}

// The -shutdown value: a decimal number at the start of the argument.
bool ReadMinutes(const std::string& text, unsigned& minutes) {
    // The first character must be a digit because strtoul would also accept leading blanks and a
    // sign. "15x" gives 15, while "-5" and " 5" are refused.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    minutes = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// An action that ends the walk at once, or Run for an option that does not.
AGENT_ACTION EndingAction(const std::string& arg) {
    static const std::pair<const char*, AGENT_ACTION> kActions[] = {
        {"-install", AGENT_ACTION::Install}, {"-install1", AGENT_ACTION::Install1},
        {"-remove", AGENT_ACTION::Remove},   {"-quit", AGENT_ACTION::Quit},
        {"-stop", AGENT_ACTION::Stop},       {"-start", AGENT_ACTION::Start},
        {"-restart", AGENT_ACTION::Restart}, {"-help", AGENT_ACTION::Help},
    };
    // The array element is a C string, but arg is a std::string, so this compares the characters
    // and not the pointers. "-stopx" matches nothing and yields Run.
    for (const auto& [name, action] : kActions)
        if (arg == name) return action;
    return AGENT_ACTION::Run;
}

// -shutdown m: a console run with a pending shutdown, or the error that ends the program.
AGENT_ACTION TakeShutdown(const std::vector<std::string>& args, size_t& i, AGENT_OPTIONS& options,
                          DEBUG_STATE& debug) {
    unsigned minutes = 0;
    // The bounds test comes first, so -shutdown as the last argument is a format error and nothing
    // past the end is read.
    if (i + 1 >= args.size() || !ReadMinutes(args[i + 1], minutes))
        return AGENT_ACTION::ShutdownBadFormat;
    if (minutes == 0) return AGENT_ACTION::ShutdownZero;
    // Steps over the value so that the walk does not look at it as an option: in "-shutdown 5
    // -log" the next argument examined is -log. The error returns above leave i alone, since they
    // end the walk anyway.
    ++i;
    options.ShutdownMinutes = minutes;
    // Console output stays as the debug options set it; only the run mode changes.
    debug.ConsoleRun = true;
    return AGENT_ACTION::Run;
}

int ShowShutdownError(const char* program, const char* text) {
    PrintUsage(program);
    ShowErrorMessage(text, "Error");
    return 6;
}

void Pause(int seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

// A first install that reports failure is followed by a removal and one more attempt. The logon
// task for the companion is created after either path.
void InstallWithAutostart() {
    if (CmdInstallService(false) != 0) {
        CmdRemoveService();
        CmdInstallService(false);
    }
    std::string companion = CompanionPath();
    std::printf("%s\n", companion.c_str());
    CreateLogonTask(companion);
}

// One-shot actions return their own exit code: 0 for service commands, 3 for help, 6 for a bad
// -shutdown value. Run alone leaves the switch and returns what RunAgent returns.
int RunAction(const AGENT_OPTIONS& options, const char* program) {
    switch (options.Action) {
    case AGENT_ACTION::Install:
        InstallWithAutostart();
        return 0;
    case AGENT_ACTION::Install1:
        CmdInstallService(true);
        return 0;
    case AGENT_ACTION::Remove:
        CmdRemoveService();
        DeleteRunValue();
        return 0;
    case AGENT_ACTION::Quit:
        Pause(1);
        StopService();
        return 0;
    case AGENT_ACTION::Stop:
        CmdStopService();
        return 0;
    case AGENT_ACTION::Start:
        CmdStartService();
        return 0;
    case AGENT_ACTION::Restart:
        CmdStopService();
        Pause(2);
        CmdStartService();
        return 0;
    case AGENT_ACTION::Help:
        PrintUsage(program);
        return 3;
    case AGENT_ACTION::ShutdownBadFormat:
        return ShowShutdownError(program, "Bad parameter format !");
    case AGENT_ACTION::ShutdownZero:
        return ShowShutdownError(program, "The UPS Off-time must to be more than zero minutes !");
    // Listed without a default label, so a compiler that checks enum switches can point out a
    // newly added action.
    case AGENT_ACTION::Run:
        break;
    }
    return RunAgent();
}

} // namespace

AGENT_OPTIONS ParseAgentOptions(const std::vector<std::string>& args, DEBUG_STATE& debug) {
    AGENT_OPTIONS options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Run here means "keep walking". Only TakeShutdown can replace this value further down,
        // and it may also advance i.
        AGENT_ACTION action = EndingAction(arg);
        if (arg == "-debug") SetDebug(debug, false, false);
        if (arg == "-debugmax") SetDebug(debug, false, true);
        if (arg == "-shutdown") action = TakeShutdown(args, i, options, debug);
        if (arg == "-log") SetDebug(debug, true, false);
        if (arg == "-logmax") SetDebug(debug, true, true);
        if (arg == "-nocomm") options.NoComm = true;
        if (arg == "-nothreadtest") options.NoThreadTest = true;
        // Options before the ending action have taken effect, later ones have not: "-debug -stop
        // -nocomm" sets the debug flags and stops the service, with NoComm still false.
        if (action != AGENT_ACTION::Run) {
            options.Action = action;
            break;
        }
    }
    return options;
}

void PrintUsage(const char* program) {
    std::printf("%s %s\n", program, "[-option] [INDEX]");
    std::fputs("options: \n", stdout);
    for (const char* line : kUsageLines) std::fputs(line, stdout);
    // Standard output is buffered when it goes to a pipe or file; flushing puts the usage text out
    // before ShowShutdownError shows its message.
    std::fflush(stdout);
}

int WardsvcMain(int argc, char** argv) {
    // A closed output (a console run piped into head) or a file at its size limit makes the
    // write fail, not the agent end.
    IgnoreSignals({SIGPIPE, SIGXFSZ});
    // Needs argc of at least 1: the range starts after the program name, and argv[0] is used again
    // for the usage text.
    std::vector<std::string> args(argv + 1, argv + argc);
    AGENT_OPTIONS options = ParseAgentOptions(args, Debug);
    NoComm = options.NoComm;
    NoThreadTest = options.NoThreadTest;
    PendingShutdownMinutes = options.ShutdownMinutes;
    return RunAction(options, argv[0]);
}
