/*
 * Sorts a byte stream into request frames: the first byte picks a state, and the state decides
 * what ends the frame. Completing one returns to Idle but keeps its bytes for the caller. They go
 * when the next byte or a reset arrives.
 */
#include "tools/upssim/request_reader.h"

namespace {
constexpr BYTE STX = 0x02;
constexpr BYTE ETX = 0x03;
constexpr BYTE CR = 0x0D;
// Longer frames than any request are cut here and answered as they stand (not at all).
constexpr size_t FRAME_LIMIT = 300;
constexpr size_t TEXT_LIMIT = 64;
constexpr size_t BINARY_COMMAND_SIZE = 5;
} // namespace

bool RequestReader::Feed(BYTE byte) {
    if (state_ == STATE::Idle) frame_.clear();
    switch (state_) {
    case STATE::Idle:
        frame_.push_back(byte);
        // C0h is tested before B0h because a byte such as C2h passes both tests and must end a
        // one-byte poll, not open a five-byte command.
        if (byte == STX)
            state_ = STATE::Kavor;
        else if (byte >= 0xC0)
            return Complete();
        else if (byte >= 0xB0)
            state_ = STATE::BinaryCommand;
        else if (byte == CR)
            return Complete();
        else
            state_ = STATE::Text;
        return false;
    case STATE::Kavor:
        if (byte == STX) frame_.clear(); // a new frame starts over a broken one
        frame_.push_back(byte);
        return byte == ETX || frame_.size() >= FRAME_LIMIT ? Complete() : false;
    case STATE::BinaryCommand:
        frame_.push_back(byte);
        return frame_.size() == BINARY_COMMAND_SIZE ? Complete() : false;
    case STATE::Text:
        frame_.push_back(byte);
        return byte == CR || frame_.size() >= TEXT_LIMIT ? Complete() : false;
    }
    return false;
}

void RequestReader::Reset() {
    state_ = STATE::Idle;
    frame_.clear();
}

bool RequestReader::Complete() {
    state_ = STATE::Idle;
    return true;
}
