// Decoders of the binary family's status frames (device types 14 and 25): the 103-byte frame
// framed C0+address or F0+address with 67h, and the 164-byte frame framed B0h A4h. Every
// measurement is written at once; the status and alarm bytes are taken into the record only
// once they have stayed the same for more than DelayOfAlarm seconds.
#pragma once

#include "agent/link/decoder_state.h"
#include "common/block/status_word.h"

constexpr int MORVA_FRAME_LENGTH = 103;
constexpr int MORVA_B0_FRAME_LENGTH = 164;

// Decode a complete, checked answer frame of length bytes into the device's record. false,
// with nothing changed, when the frame does not have its decoder's length.
bool DecodeMorvaAnswer(const BYTE* frame, int length, SM_DEV& dev, DECODER_STATE& state,
                       const DECODE_CONTEXT& context);
bool DecodeMorvaAnswerB0(const BYTE* frame, int length, SM_DEV& dev, DECODER_STATE& state,
                         const DECODE_CONTEXT& context);
