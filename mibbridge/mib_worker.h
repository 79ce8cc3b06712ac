// The worker: every 250 ms it checks the agent's heartbeat, refreshes the MIB values from
// device record 0 and steps the control countdowns, or serves the not-connected image and
// tries to connect to the block.
#pragma once

#include <cstdint>

void SetTimeZero(std::uint32_t reference);
std::uint32_t TimeZero();

// Starts the worker unless it runs; true when it runs afterwards.
bool StartWorker();
// Sets the stop flag and waits for the worker to end.
void StopWorker();
bool WorkerRunning();
