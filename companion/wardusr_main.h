// The companion's process: start-up in its fixed order with the exit-code table, the hidden
// main form, the session's end, and the orderly end that every way out takes.
#pragma once

#include "companion/companion_options.h"

#include <QObject>
#include <memory>
#include <string>
#include <vector>

class NamedEvent;
class PipeClient;
class SingleInstance;
class TFormShutdown;
class TSharedMemory;
struct PIPE_FRAME;

inline constexpr int COMPANION_RUNS = -1; // StartUp: go on to the main form
inline constexpr int SESSION_END_WAIT_MS = 5000;

// Exit codes.
inline constexpr int EXIT_NORMAL = 0;
inline constexpr int EXIT_NO_CONFIGURATION = 2;
inline constexpr int EXIT_NO_TEXT_MEMORY = 4;
inline constexpr int EXIT_NO_LANGUAGE = 5;
inline constexpr int EXIT_SHARED_MEMORY = 11;
inline constexpr int EXIT_NO_AGENT = 12;
inline constexpr int EXIT_NO_WRITE_EVENT = 14;
inline constexpr int EXIT_NO_READING_EVENT = 15;
inline constexpr int EXIT_NO_PIPE_INSTANCE = 17;
inline constexpr int EXIT_PIPE_OPEN = 18;
inline constexpr int EXIT_PIPE_THREAD = 19;

class Companion : public QObject {
    Q_OBJECT

  public:
    // args: the arguments after the program name. A QApplication must exist.
    explicit Companion(const std::vector<std::string>& args);
    ~Companion() override;

    // Steps 1-13: COMPANION_RUNS, or the exit code the program ends with.
    int StartUp();
    // The main form, hidden, with the tray icon's timer running.
    TFormShutdown* CreateMainForm();
    // The session ends: MEX_LOGOFF, up to 5 s for it to be written, then EndCompanion and the
    // end of the message loop.
    void EndSession();
    // EndCompanion: at most once; a second call finds nothing to do.
    void End();

    const COMPANION_OPTIONS& Options() const { return options; }
    TFormShutdown* MainForm() const { return form.get(); }
    PipeClient* Pipe() const { return pipe.get(); }

  private:
    int OpenAgent();
    int ConnectPipe();
    void Deliver(const PIPE_FRAME& frame);

    std::vector<std::string> args;
    COMPANION_OPTIONS options;
    bool ended = false;
    bool textsAllocated = false;
    std::unique_ptr<SingleInstance> lock;
    std::unique_ptr<TSharedMemory> sm;
    std::unique_ptr<NamedEvent> writepipeServer;
    std::unique_ptr<NamedEvent> waitReadingState;
    std::unique_ptr<PipeClient> pipe;
    std::unique_ptr<TFormShutdown> form;
};

// The program: returns its exit code.
int WardusrMain(int argc, char** argv);
// The orderly end of the running companion (nothing when none runs or it has ended).
void EndCompanion();
