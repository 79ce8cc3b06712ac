// The agent's channel records, kinds and names, for the companion's Qt code: Qt's "slots"
// keyword would otherwise rewrite a member name of the agent's header.
#pragma once

#pragma push_macro("slots")
#undef slots
#include "agent/pipe_server.h"
#pragma pop_macro("slots")
