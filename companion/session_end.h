// The session's end as the companion hears it: SIGTERM (logind ending the session's
// processes) and SIGHUP (the terminal or session leader gone).
#pragma once

#include <functional>
#include <memory>

class SignalThread;

// Call before any other thread starts, so that only the watcher takes these signals.
void BlockSessionEndSignals();

// Runs onEnd on a thread of its own at each of those signals.
class SessionEndWatch {
  public:
    explicit SessionEndWatch(std::function<void()> onEnd);
    ~SessionEndWatch();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

  private:
    std::unique_ptr<SignalThread> watcher;
};
