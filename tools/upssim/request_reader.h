// Cuts the bytes the agent sends into request frames: KAVOR frames from STX to ETX, binary
// polls (one byte of C0h or above) and binary commands (five bytes from B0h-BFh), and KELTA
// lines ended by CR.
#pragma once

#include "tools/upssim/answer_frames.h"

class RequestReader {
  public:
    // True when the byte completes a frame; it is then in Frame() until the next byte.
    bool Feed(BYTE byte);
    const FRAME& Frame() const { return frame_; }
    // Forgets a partial frame (the line went quiet in the middle of one).
    void Reset();
    bool Partial() const { return state_ != STATE::Idle; }

  private:
    enum class STATE { Idle, Kavor, BinaryCommand, Text };
    bool Complete();
    STATE state_ = STATE::Idle;
    FRAME frame_;
};
