// The agent's body, shared by the console run and the service run, and its one orderly stop.
#pragma once

#include <string>

// Prepares folders, configuration, texts and the shared-memory block, refuses to run twice,
// starts the threads and waits until told to stop. Returns the process exit code: 0 after a
// stop, else the code of the start-up failure.
int RunAgent();

// The orderly stop: tells the companions, stops the threads, closes the links and releases the
// block. Safe at any point after the program started, and carried out once however many stop
// requests arrive; each step skips what does not exist.
void StopService();

// The user shutdown file that the shutdown procedure runs: "ups_shut.bat" in the data folder
// (a name holding a path is taken as it stands).
std::string UserShutFilePath();
// The timer thread's first steps: the main ini file name and the user shutdown file probe.
void ProbeStartupFiles();
// The timer thread's tick into the block: Heartbeat = AgentTime and Running = 1.
void MarkAgentAlive();

// Ends the wait of RunAgent's main loop (the stop paths call it once StopService is done).
void PostQuit();
