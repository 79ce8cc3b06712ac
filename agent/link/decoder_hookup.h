// Connects the device decoders to the polling engine and the frame assembler: the parser and
// the status word for the engine's step, the binary decoders for the assembler's dispatch,
// each device with a debounce state of its own, the agent clock and [System] DelayOfAlarm.
#pragma once

#include "agent/link/decoder_state.h"

// Fills the engine's and the assembler's decoder entries, with every device's state fresh.
// The communication start runs it before the local port opens.
void InstallDecoders();
// Empties those entries again.
void RemoveDecoders();

// The state of device index (0-31) between answers.
DECODER_STATE& DeviceDecoderState(int index);

// Recomputes the status word of a record of the block at the agent time.
void UpdateDeviceStatusWord(SM_DEV& dev);
