// The agent's side of the companion channel: its one pipe server, what the companions'
// requests start (the shutdown decision, the countdown, the stop of a console run), the
// companions in the user sessions, and the tray state that the control thread sends.
#pragma once

#include "agent/companions/pipe_server.h"

#include <memory>

// The agent's pipe server; null while none has been started.
std::shared_ptr<PipeServer> AgentPipe();

// The hooks by which the agent acts on companion frames.
PIPE_HOOKS AgentPipeHooks();

// Creates the named events and the socket and starts the reader for the block sm. 0, or the
// errno (traced, and shown as language text 151); the agent goes on without companions.
int StartCompanionChannel(TSharedMemory& sm);
// The companions: in a console run one directly, else one in every user session.
void StartCompanionPrograms();
// MEX_ABORTAPP to every companion.
void SendAbortToCompanions();
// Ends the reader and closes every connection, the socket and the events.
void StopCompanionChannel();
// Forgets the server once it has stopped.
void CloseCompanionChannel();

// The tray state for the companions, from the last completed control cycle; the control
// thread steps it every 500 ms while a state is still being repeated, and after a cycle when
// the state changed. True when a frame was due; false when there was none (or no reader runs).
bool UpdateCompanionTray();
// True when the last completed cycle's tray state is not the one last sent.
bool CompanionTrayChanged();
// The control thread's turn after each cycle: the [System] AutoClose time-out of the messages.
void ExpireCompanionMessages();
