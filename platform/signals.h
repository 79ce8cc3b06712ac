// Signals taken on one thread of our own instead of in handlers, and the last-resort handler
// for faults, which may only do what is safe inside a signal handler.
#pragma once

#include <functional>
#include <initializer_list>
#include <thread>

// Blocks these signals in the calling thread. Threads started afterwards inherit the mask, so
// call it before any other thread starts; then only SignalThread receives them.
void BlockSignals(std::initializer_list<int> signals);

// A thread that receives the given blocked signals and hands each one, in arrival order, to
// the callback on that thread.
class SignalThread {
  public:
    SignalThread(std::initializer_list<int> signals, std::function<void(int)> onSignal);
    ~SignalThread(); // stops the thread and joins it
    SignalThread(const SignalThread&) = delete;
    SignalThread& operator=(const SignalThread&) = delete;
    bool IsOk() const { return thread_.joinable(); }

  private:
    void Run();
    int signalFd_ = -1;
    int stopFd_ = -1;
    std::function<void(int)> onSignal_;
    std::thread thread_;
};

// Sends the signal to this whole process, so that the SignalThread that takes it receives it
// (a signal raised in one thread would stay pending on that thread).
void SignalProcess(int signal);

// Ignores these signals in the whole process (SIG_IGN), so that the calls that raised them
// fail with an error instead.
void IgnoreSignals(std::initializer_list<int> signals);

// Installs the handler for the fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT).
void InstallFaultHandler(void (*handler)(int));
// Writes a text to standard output from inside a signal handler.
void WriteSignalSafe(const char* text);
// Ends the process at once from inside a signal handler.
[[noreturn]] void ExitSignalSafe(int code);
