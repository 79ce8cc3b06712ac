// Start-up of the sockets layer, a sleep, and the short decimal reader of command lines.
#pragma once

#include "common/config/ini_structure.h"

// Makes the sockets layer ready and traces what it offers, once: later calls after success
// return 0 at once. Returns 0 ready, 1 failed (sockets need no start-up here, so it is ready).
int InitWinsock();
// Sleeps for the given milliseconds.
void SleepMs(unsigned milliseconds);
// Reads the leading decimal digits of text into value (modulo 65536; 0 when there are none)
// and returns how many digits it read.
int ParseNumber(const char* text, WORD* value);
