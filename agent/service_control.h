// How stop requests and the custom controls reach a running agent. The stop signals and the
// two custom controls are taken on one signal thread and handed to Handler (service
// controls) or ControlHandler (console events); fault signals end the agent from a handler
// that does only what is safe there.
#pragma once

#include <cstdint>

// Service controls: SIGTERM is the stop control, SIGUSR1 and SIGUSR2 the custom controls.
constexpr int SERVICE_CONTROL_STOP = 1;
constexpr int CONTROL_START_COUNTDOWN = 129;
constexpr int CONTROL_ABORT_COUNTDOWN = 130;
void Handler(int control);

// Console events: SIGINT is Ctrl+C, SIGHUP the closing of the terminal.
constexpr int CTRL_C_EVENT = 0;
constexpr int CTRL_CLOSE_EVENT = 2;
void ControlHandler(int event);

// Blocks the control signals in the calling thread; run before any other thread starts, so
// that only the signal thread receives them.
void BlockControlSignals();
// Starts the signal thread and installs the fault handler; false when the thread could not
// be started.
bool InstallControlHandlers();
// Stops the signal thread (not from the signal thread itself).
void RemoveControlHandlers();

// The descriptor of the block whose Running the fault handler clears before the process ends,
// or -1.
void SetBlockForFaults(int descriptor);
