// The countdown the users see before the system shutdown: automatic (the control cycle keeps
// the block's Countdown at its computed time) or commanded (a user's request through the
// companion; the countdown thread counts Countdown down and shuts the system down at zero),
// and its abort by a user, an administrator or the control cycle.
#pragma once

#include "common/config/ini_structure.h"

#include <cstdint>

// Tells the companions (MEX_COUNTDOWN with the block's Countdown) and restarts the timing at
// AgentTime; with startThread 1 also starts the countdown thread when it does not run.
void BeginCountdown(int startThread);
// Tells the companions (MEX_ABORTCOUNTDOWN), ends the countdown thread, switches the first
// serial UPS back on, records the abort and clears the countdown state. Once the system is
// going down at the agent's asking, only the companions are told.
void CancelCountdown();

// One pass of the countdown thread at agent time now: the seconds left, counted from the last
// pass (a clock set back counts as no time passed); written into the block's Countdown while
// the countdown is commanded.
WORD CountdownPass(std::uint32_t now);

bool CountdownThreadRunning();
// Ends the countdown thread for the agent's stop: its exit flag, then a join.
void StopCountdownThread();
