// The devices on the simulated line and what they answer to one request frame.
#pragma once

#include "tools/upssim/answer_frames.h"

#include <vector>

// Bytes that come before the answer with the "noise" fault: no header of any family in them.
inline const FRAME NOISE_BYTES = {0x55, 0xAA, 0x11, 0x7E};

struct SIM_ANSWER {
    FRAME Bytes;          // empty: no device answers
    bool Dribble = false; // send the bytes one at a time
};

// The answer of the device the request addresses, with that device's fault applied.
SIM_ANSWER AnswerRequest(const std::vector<SIM_DEVICE>& devices, const FRAME& request);
