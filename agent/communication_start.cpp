/*
 * Raises the shared flag that marks communication as started; closing does nothing.
 */
#include "agent/communication_start.h"

#include "agent/agent_threads.h"

void StartCommunication() {
    CommunicationStarted = true;
}

void CloseComm() {}
