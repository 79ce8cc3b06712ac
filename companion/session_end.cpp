/*
 * Both functions name the same two signals and must stay in step: one that is watched but not
 * blocked could still end the process by its default action.
 */
#include "companion/session_end.h"

#include "platform/signals.h"

#include <csignal>

void BlockSessionEndSignals() {
    BlockSignals({SIGTERM, SIGHUP});
}

SessionEndWatch::SessionEndWatch(std::function<void()> onEnd)
    : watcher(std::make_unique<SignalThread>(std::initializer_list<int>{SIGTERM, SIGHUP},
                                             [onEnd](int) { onEnd(); })) {}

// Defined here, where SignalThread is a complete type, as the unique_ptr needs for deleting it.
SessionEndWatch::~SessionEndWatch() = default;
