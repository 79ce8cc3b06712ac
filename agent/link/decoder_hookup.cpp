#include "agent/link/decoder_hookup.h"

#include "agent/agent_threads.h"
#include "agent/link/ascii_parser.h"
#include "agent/link/binary_decoders.h"
#include "agent/link/device_frames.h"
#include "agent/link/device_ports.h"
#include "agent/link/polling.h"
#include "common/block/frame_checksum.h"
#include "common/block/shared_memory.h"
#include "common/block/status_word.h"
#include "common/config/ini_structure.h"

#include <algorithm>
#include <atomic>
#include <span>

namespace {

DECODER_STATE States[SM_DEV_COUNT];
// Per device, ConfirmationFrom of its state after its last answer: written where the answer
// was decoded (the binary frames on the port reader's thread), read by the polling step.
std::atomic<DWORD> ConfirmFrom[SM_DEV_COUNT];

DECODE_CONTEXT Context(DWORD now) {
    return {now, INI.System.DelayOfAlarm};
}

// The held answer as the parser takes it; the engine has judged the NAK and check-value
// flags before it asks for the parse.
ASCII_ANSWER HeldAnswer() {
    const auto& a = FrameAssembler;
    ASCII_ANSWER answer;
    answer.Bytes = a.AnswerBuffer;
    answer.Length = std::min<int>(a.AssembledLength, ANSWER_BUFFER_SIZE);
    answer.SentFamily = a.SentFamily;
    answer.SentKind = a.SentKind;
    answer.NakSeen = a.NakSeen;
    answer.BadChecksum = a.BadChecksum;
    answer.PortNumber = static_cast<BYTE>(DeviceLink.PortNumber);
    return answer;
}

void NoteConfirmation(int index) {
    ConfirmFrom[index] = ConfirmationFrom(States[index], INI.System.DelayOfAlarm);
}

bool ConfirmationDue(int index, DWORD now) {
    if (index < 0 || index >= SM_DEV_COUNT) return false;
    DWORD from = ConfirmFrom[index];
    return from != 0 && now >= from;
}

int ParseAnswer(DWORD now) {
    ASCII_ANSWER answer = HeldAnswer();
    int result =
        ParseAsciiAnswer(answer, std::span<SM_DEV* const>(SMDevices), States, Context(now));
    for (int k = 0; k < answer.SkipRaises; ++k) RaiseSkipCounter();
    // A GI record tells the device's check mode for its later requests and answers.
    for (int i = 0; i < SM_DEV_COUNT; ++i)
        if (answer.GiRecords >> i & 1 && SMDevices[i])
            FrameAssembler.ChecksumMode[i] = KavorChecksumMode(*SMDevices[i]);
    FrameAssembler.SentKind = answer.SentKind;
    // The binary family's states belong to the port reader's decodes.
    for (int i = 0; i < SM_DEV_COUNT; ++i)
        if (SMDevices[i] && SMDevices[i]->DeviceType == answer.SentFamily &&
            !IsBinaryFamily(answer.SentFamily))
            NoteConfirmation(i);
    return result;
}

const char* StateMessageOf(int index) {
    return index >= 0 && index < SM_DEV_COUNT ? States[index].StateMessage : nullptr;
}

void UpdateStatusWordOf(int index, DWORD now) {
    if (index >= 0 && index < SM_DEV_COUNT && SMDevices[index])
        UpdateStatusWord(*SMDevices[index], States[index].SensorAlarm, now);
}

// The assembler hands over complete, checked frames of the length its header announced.
void DecodeMorva(WORD index, const BYTE* frame) {
    if (index >= SM_DEV_COUNT || !SMDevices[index]) return;
    DecodeMorvaAnswer(frame, MORVA_FRAME_LENGTH, *SMDevices[index], States[index],
                      Context(AgentTime));
    NoteConfirmation(index);
}
void DecodeMorvaB0(WORD index, const BYTE* frame) {
    if (index >= SM_DEV_COUNT || !SMDevices[index]) return;
    DecodeMorvaAnswerB0(frame, MORVA_B0_FRAME_LENGTH, *SMDevices[index], States[index],
                        Context(AgentTime));
    NoteConfirmation(index);
}

} // namespace

void InstallDecoders() {
    std::fill(std::begin(States), std::end(States), DECODER_STATE{});
    for (auto& from : ConfirmFrom) from = 0;
    PollDecoders.ParseAnswer = ParseAnswer;
    PollDecoders.UpdateStatusWord = UpdateStatusWordOf;
    PollDecoders.StateMessage = StateMessageOf;
    PollDecoders.ConfirmationDue = ConfirmationDue;
    BinaryDecoders.Morva = DecodeMorva;
    BinaryDecoders.MorvaB0 = DecodeMorvaB0;
}

void RemoveDecoders() {
    PollDecoders = {};
    BinaryDecoders = {};
}

DECODER_STATE& DeviceDecoderState(int index) {
    return States[index];
}

void UpdateDeviceStatusWord(SM_DEV& dev) {
    for (int i = 0; i < SM_DEV_COUNT; ++i)
        if (SMDevices[i] == &dev) return UpdateStatusWordOf(i, AgentTime);
}
