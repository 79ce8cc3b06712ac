// Reaching a running agent: its two channel events and a connection of the channel's own.
#pragma once

#include "platform/named_event.h"

#include <memory>

inline constexpr int AGENT_EVENT_WAIT_MS = 20000;
inline constexpr int AGENT_PIPE_WAIT_MS = 5000;

// Opens the agent's event of that name, asking again until it exists or limitMs have passed.
// Null then, with error the errno of the last attempt.
std::unique_ptr<NamedEvent> OpenAgentEvent(const char* name, int limitMs, int& error);

enum class PIPE_CONNECT { Connected, NoInstance, Failed };
// Connects to the agent's channel. A socket that is missing or not listening, or a connection
// the agent closes at once (all its instances taken), is tried again until limitMs have
// passed (NoInstance); any other failure ends the attempt (Failed). error: the errno then.
PIPE_CONNECT ConnectAgentPipe(int limitMs, int& fd, int& error);
