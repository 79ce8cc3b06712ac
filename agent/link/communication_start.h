// The communication start, which turns the configuration into the initial state of the
// shared-memory block and opens the device links, and its counterpart at stop.
#pragma once

// Run once by the timer thread before any thread's periodic work; sets CommunicationStarted
// at its end.
void StartCommunication();
// Marks every record's data invalid and closes the device links (run by StopService once the
// threads have ended).
void CloseComm();
