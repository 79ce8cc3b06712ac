/*
 * Turns chosen signals into plain function calls on one thread by reading them from a signalfd,
 * and provides the few operations that a fault handler needs. The signals must be blocked before a
 * SignalThread is built, because a signalfd only yields signals that stay pending. The thread
 * sleeps in poll on the signalfd and on an eventfd, and the destructor writes to the eventfd to
 * wake and end it.
 */
#include "platform/signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t SetOf(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals) sigaddset(&set, s);
    return set;
}

} // namespace

void BlockSignals(std::initializer_list<int> signals) {
    sigset_t set = SetOf(signals);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalThread::SignalThread(std::initializer_list<int> signals, std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)) {
    sigset_t set = SetOf(signals);
    // Non-blocking, so that Run can read until nothing is pending and return to poll; a blocking
    // read would keep it from noticing stopFd_.
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    // Without both descriptors no thread starts, and IsOk reports false.
    if (signalFd_ >= 0 && stopFd_ >= 0) thread_ = std::thread(&SignalThread::Run, this);
}

SignalThread::~SignalThread() {
    if (thread_.joinable()) {
        uint64_t one = 1;
        // Retried when a signal interrupts it, since a lost wake-up would leave the join below
        // waiting.
        while (::write(stopFd_, &one, sizeof(one)) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    if (signalFd_ >= 0) ::close(signalFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

void SignalThread::Run() {
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stop is tested before the signals, so one that arrives together with the stop request is
        // not delivered.
        if (fds[1].revents) return;
        signalfd_siginfo info;
        while (::read(signalFd_, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info)))
            onSignal_(static_cast<int>(info.ssi_signo));
    }
}

void SignalProcess(int signal) {
    ::kill(::getpid(), signal);
}

void IgnoreSignals(std::initializer_list<int> signals) {
    for (int s : signals) ::signal(s, SIG_IGN);
}

void InstallFaultHandler(void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(s, &action, nullptr);
}

// Uses the bare write call because stdio may hold a lock at the moment of the fault. A short write
// advances text and the loop sends the rest; an error gives up.
void WriteSignalSafe(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void ExitSignalSafe(int code) {
    ::_exit(code);
}
