// Whether the companion's user may ask for a system shutdown: logind's own answer for them.
#pragma once

// 0 when logind answers "yes" to CanPowerOff for this user; 1 for "challenge", "no", "na", or
// no answer at all (a request that would need a password is not forwarded to the agent).
int CanShutdownSystem();
