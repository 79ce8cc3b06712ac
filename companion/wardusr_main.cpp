/*
 * Runs the companion from its command line to its exit code. WardusrMain blocks the session's
 * signals, then makes the application and a Companion, and goes on to the form and the message
 * loop only if StartUp returns COMPANION_RUNS. Frames from the agent arrive through the pipe
 * client's callback and are queued to the companion's thread, where Deliver passes them to the
 * form. The session's end is queued in the same way and sends a logoff first. End releases what is
 * held, once, whichever way the program leaves.
 */
#include "companion/wardusr_main.h"

#include "common/block/shared_memory.h"
#include "common/config/ini_reader.h"
#include "common/folders.h"
#include "common/language_texts.h"
#include "common/protocol/pipe_records.h"
#include "companion/agent_link.h"
#include "companion/companion_trace.h"
#include "companion/form_parts.h"
#include "companion/form_shutdown.h"
#include "companion/pipe_client.h"
#include "companion/session_end.h"
#include "gui/gui_application.h"
#include "gui/gui_texts.h"
#include "platform/posix_shm.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QSessionManager>
#include <cerrno>

namespace {

constexpr int TEXT_TITLE = 102;
constexpr int TEXT_PROGRAM = 0;
constexpr int TEXT_PIPE_ERROR = 152;

Companion* Running = nullptr; // the process's one companion, for EndCompanion

// The callers pass fixed English texts because they report failures that come before the language
// texts are loaded.
void StartupError(const char* text) {
    CompanionBox(QMessageBox::Critical, "Error", text);
}

// The block is the agent's: the companion opens it and never makes it, so a block that a
// user made cannot squat the agent's name.
bool BlockExists() {
    int fd = ShmOpen(SharedMemoryName());
    // Only a missing name counts as no block. Another error, such as -EACCES, gives true, and
    // opening the block then decides: a failure there is 11, not 12.
    if (fd == -ENOENT) return false;
    ShmClose(fd);
    return true;
}

} // namespace

Companion::Companion(const std::vector<std::string>& args) : args(args) {
    Running = this;
}

Companion::~Companion() {
    End();
    if (Running == this) Running = nullptr;
}

// The lock comes first, so a second start ends before it loads or shows anything. The settings
// come before the texts because they name the language. Failures before ConnectPipe release by
// hand and leave ended false; the destructor's End then finds those members already empty.
int Companion::StartUp() {
    int error = 0;
    lock =
        SingleInstance::Acquire(SessionLockPath("wardusr", GlobalObjectName("").substr(1)), error);
    // Without a runtime folder to lock in, the companion runs unguarded.
    if (!lock && error == EWOULDBLOCK) return EXIT_NORMAL;
    options = CompanionOptions(args);
    SetCompanionTracing(options.DebugConsole);
    SetIniProgram(IniProgram::Wardusr);
    if (LoadINI() != 0) {
        StartupError("Cannot open initialization file!");
        lock.reset();
        return EXIT_NO_CONFIGURATION;
    }
    if (AllocTexts() != 0) {
        StartupError("Low memory for strings !");
        lock.reset();
        return EXIT_NO_TEXT_MEMORY;
    }
    // True only while there are texts to free. Each FreeText is followed by clearing it, so End
    // does not free them again.
    textsAllocated = true;
    if (LoadTexts(TEXTS_WARDEN, INI.System.Language) != 0) {
        StartupError("Cannot load language strings file !");
        lock.reset();
        FreeText();
        textsAllocated = false;
        return EXIT_NO_LANGUAGE;
    }
    // waitReadingState is not released below: it is the last thing OpenAgent opens, so it is empty
    // whenever OpenAgent fails.
    if (int code = OpenAgent(); code != COMPANION_RUNS) {
        lock.reset();
        FreeText();
        textsAllocated = false;
        sm.reset();
        writepipeServer.reset();
        return code;
    }
    return ConnectPipe();
}

// The agent: its block, its running flag and its two events.
int Companion::OpenAgent() {
    DebugPrintUser("Connect shared memory...");
    if (!BlockExists()) return EXIT_NO_AGENT;
    sm = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
    if (!sm->IsOk()) return EXIT_SHARED_MEMORY;
    // A block can exist without an agent at work, which gives the same code as no block.
    if (sm->GetHeader()->Running == 0) return EXIT_NO_AGENT;
    DebugPrintUser("\nCreate Event");
    int error = 0;
    writepipeServer = OpenAgentEvent(EVENT_WRITE_PIPE_SERVER, AGENT_EVENT_WAIT_MS, error);
    if (!writepipeServer) {
        DebugPrintUserf("OpenEvent: hWritePipeServer fault: %li", long(error));
        return EXIT_NO_WRITE_EVENT;
    }
    waitReadingState = OpenAgentEvent(EVENT_WAIT_READING_STATE, AGENT_EVENT_WAIT_MS, error);
    if (!waitReadingState) {
        DebugPrintUserf("OpenEvent: hWaitReadingState fault: %li", long(error));
        return EXIT_NO_READING_EVENT;
    }
    return COMPANION_RUNS;
}

// The connection to the agent and the pipe thread.
int Companion::ConnectPipe() {
    int fd = -1, error = 0;
    switch (ConnectAgentPipe(AGENT_PIPE_WAIT_MS, fd, error)) {
    case PIPE_CONNECT::Connected:
        break;
    case PIPE_CONNECT::NoInstance:
        DebugPrintUserf("Connect Pipe: can connect pipe (maybe there is another client already "
                        "connected): %li",
                        long(error));
        End();
        return EXIT_NO_PIPE_INSTANCE;
    case PIPE_CONNECT::Failed:
        DebugPrintUserf("%s %s", Text(TEXT_PROGRAM), Text(TEXT_PIPE_ERROR));
        End();
        return EXIT_PIPE_OPEN;
    }
    // The client gets references to both events, so it must be gone before they are reset; End
    // keeps to that order.
    pipe = std::make_unique<PipeClient>(
        fd, *writepipeServer, *waitReadingState, [this](const PIPE_FRAME& frame) {
            // The frame is captured by value because the call runs later, when the callback's
            // reference may no longer be valid. With this as the context object, Qt drops calls
            // still queued when the companion is destroyed.
            QMetaObject::invokeMethod(
                this, [this, frame] { Deliver(frame); }, Qt::QueuedConnection);
        });
    if (pipe->Start() != 0) {
        DebugPrintUser("\nCreateThread failed");
        End();
        return EXIT_PIPE_THREAD;
    }
    return COMPANION_RUNS;
}

// Frames are acted on in the message loop, which runs only once the main form exists.
void Companion::Deliver(const PIPE_FRAME& frame) {
    // Without a form the frame is dropped but still reported as processed. After End both pointers
    // are empty, and a late frame does nothing.
    if (form)
        form->DispatchAgentFrame(frame);
    else if (pipe)
        pipe->FrameProcessed();
}

// Call it after StartUp has returned COMPANION_RUNS; before that, pipe is still null.
TFormShutdown* Companion::CreateMainForm() {
    QApplication::setApplicationDisplayName(UiText(TEXT_TITLE));
    form = std::make_unique<TFormShutdown>(options, pipe.get());
    return form.get();
}

void Companion::EndSession() {
    // A signal and the session manager can both announce the end; the second call stops here.
    if (ended) return;
    DebugPrintUser("\nWM_ENDSESSION: Disconnect Pipe");
    if (pipe) {
        pipe->RequestSend(MEX_LOGOFF, {});
        // End stops the pipe, so the logoff needs this time to be written first.
        pipe->WaitExitApplication(SESSION_END_WAIT_MS);
    }
    End();
    QApplication::quit();
}

void Companion::End() {
    if (ended) return;
    // Set before anything is released, so that a call coming back in during the release returns at
    // once.
    ended = true;
    DebugPrintUser("\nDisconnect Pipe");
    if (pipe) pipe->Stop();
    pipe.reset();
    writepipeServer.reset();
    waitReadingState.reset();
    lock.reset();
    if (textsAllocated) FreeText();
    textsAllocated = false;
    form.reset();
    sm.reset();
    DebugPrintUser("\nEnd of wardusr");
}

// Unlike EndSession, this does not quit the message loop.
void EndCompanion() {
    if (Running) Running->End();
}

int WardusrMain(int argc, char** argv) {
    // Before any thread starts, so that only the signal thread takes them.
    BlockSessionEndSignals();
    QApplication app(argc, argv);
    PrepareGuiApplication();
    // A dialog closed by the user is not the end of the program.
    app.setQuitOnLastWindowClosed(false);
    Companion companion(std::vector<std::string>(argv + 1, argv + argc));
    int code = companion.StartUp();
    if (code != COMPANION_RUNS) return code;
    // This may be called from the signal thread, so it only queues the work for the companion's
    // thread.
    auto endSession = [&companion] {
        QMetaObject::invokeMethod(
            &companion, [&companion] { companion.EndSession(); }, Qt::QueuedConnection);
    };
    // Declared after companion and so destroyed before it; endSession holds a reference to
    // companion.
    SessionEndWatch sessionSignals(endSession);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &companion,
                     [endSession](QSessionManager&) { endSession(); });
    companion.CreateMainForm();
    app.exec();
    // Does nothing after EndSession, which has ended the companion already.
    companion.End();
    return EXIT_NORMAL;
}
