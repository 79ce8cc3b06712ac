#include "tools/upssim/sim_line.h"

#include "common/block/frame_checksum.h"
#include "common/config/device_type.h"

#include <cstring>
#include <string>

namespace {

constexpr BYTE STX = 0x02;
constexpr BYTE ETX = 0x03;
constexpr BYTE ACK = 0x06;
constexpr BYTE CR = 0x0D;
// A KAVOR frame holds at least STX, two address bytes, a code, four check characters and ETX.
constexpr size_t KAVOR_MIN = 9;

template <typename Test> const SIM_DEVICE* Find(const std::vector<SIM_DEVICE>& devices, Test test) {
    for (const auto& d : devices)
        if (test(d)) return &d;
    return nullptr;
}

const SIM_DEVICE* BinaryDevice(const std::vector<SIM_DEVICE>& devices, int address) {
    return Find(devices,
                [&](const SIM_DEVICE& d) { return IsSimBinary(d) && d.Address == address; });
}

// A single byte C0h+address (variant 0) or F0h+address (variant 1) polls for the 103-byte
// frame; five bytes B0h+address, code, value low, value high, sum are a command, code 67h
// the poll for the 164-byte frame.
FRAME AnswerBinary(const std::vector<SIM_DEVICE>& devices, const FRAME& r, const SIM_DEVICE*& who) {
    if (r.size() == 1) {
        int address = r[0] >= 0xF0 ? r[0] - 0xF0 : r[0] - 0xC0;
        who = BinaryDevice(devices, address);
        return who ? BinaryStatusFrame(*who, r[0]) : FRAME{};
    }
    if (r.size() != 5 || ByteSum(r.data(), 4) % 256 != r[4]) return {};
    who = BinaryDevice(devices, r[0] - 0xB0);
    if (!who) return {};
    return r[1] == 0x67 ? BinaryLongFrame(*who) : FRAME{ACK};
}

int KeltaKind(const std::string& text) {
    const char* const requests[] = {"QMD", "QGS", "QWS", "QBV"};
    for (int i = 0; i < 4; ++i)
        if (text == requests[i]) return 11 + i;
    return 0;
}

bool KeltaCommand(const std::string& text) {
    return text == "T" || text == "CS" || text == "BZON" || text == "BZOFF" ||
           (text.size() > 1 && text[0] == 'S');
}

FRAME AnswerKelta(const std::vector<SIM_DEVICE>& devices, const FRAME& r, const SIM_DEVICE*& who) {
    who = Find(devices, IsSimKelta);
    if (!who || r.back() != CR) return {};
    std::string text(r.begin(), r.end() - 1);
    if (int kind = KeltaKind(text)) return KeltaAnswer(*who, kind);
    if (KeltaCommand(text)) return {'(', 'A', 'C', 'K', CR};
    return {};
}

// Requests of the rotation get their record; any other code (a command) an empty record of
// the same code; a wrong check value a NAK.
FRAME AnswerKavor(const std::vector<SIM_DEVICE>& devices, const FRAME& r, const SIM_DEVICE*& who) {
    if (r.size() < KAVOR_MIN || r.back() != ETX) return {};
    who = Find(devices,
               [&](const SIM_DEVICE& d) { return IsSimKavor(d) && d.Address + 0x21 == r[2]; });
    if (!who) return {};
    const char code[] = {static_cast<char>(r[3]), static_cast<char>(r[4]), '\0'};
    BYTE mode = KavorCheckMode(*who, code);
    int n = static_cast<int>(r.size());
    if (FrameChecksum(DEVTYPE_KAVOR, r.data(), n - 5, mode) !=
        ReadCheckCharacters(r.data() + n - 5))
        return KavorNak(who->Address, mode);
    FRAME record = KavorRecord(*who, code);
    return record.empty() ? KavorFrame(who->Address, code, "", mode) : record;
}

void SpoilCheck(const SIM_DEVICE& d, FRAME& answer) {
    bool checked = IsSimBinary(d) ? answer.size() >= BINARY_FRAME_SIZE
                                  : IsSimKavor(d) && answer.size() >= KAVOR_MIN;
    if (checked) answer[answer.size() - 2] ^= 0x01;
}

FRAME NakFor(const SIM_DEVICE& d, const FRAME& answer) {
    // The NAK's check mode follows the request, as the answer's would.
    BYTE mode =
        answer.size() > 4 ? KavorCheckMode(d, reinterpret_cast<const char*>(&answer[3])) : 0;
    return KavorNak(d.Address, mode);
}

// The answer to a rotation request as the device at the next address would give it.
FRAME Readdressed(const SIM_DEVICE& d, const FRAME& request) {
    SIM_DEVICE next = d;
    ++next.Address;
    if (IsSimBinary(d))
        return request.size() == 1 ? BinaryStatusFrame(next, static_cast<BYTE>(request[0] + 1))
                                   : FRAME{};
    const char code[] = {static_cast<char>(request[3]), static_cast<char>(request[4]), '\0'};
    FRAME record = KavorRecord(next, code);
    return record.empty() ? KavorFrame(next.Address, code, "", KavorCheckMode(next, code)) : record;
}

} // namespace

SIM_ANSWER AnswerRequest(const std::vector<SIM_DEVICE>& devices, const FRAME& request) {
    if (request.empty()) return {};
    const SIM_DEVICE* who = nullptr;
    FRAME bytes;
    if (request[0] == STX)
        bytes = AnswerKavor(devices, request, who);
    else if (request[0] >= 0xB0)
        bytes = AnswerBinary(devices, request, who);
    else
        bytes = AnswerKelta(devices, request, who);
    if (!who || bytes.empty()) return {};
    SIM_ANSWER answer{bytes, false};
    switch (who->Inject) {
    case SIM_FAULT::Silence:
        return {};
    case SIM_FAULT::BadCheck:
        SpoilCheck(*who, answer.Bytes);
        break;
    case SIM_FAULT::Nak:
        answer.Bytes = NakFor(*who, bytes);
        break;
    case SIM_FAULT::Dribble:
        answer.Dribble = true;
        break;
    case SIM_FAULT::Noise:
        answer.Bytes.insert(answer.Bytes.begin(), NOISE_BYTES.begin(), NOISE_BYTES.end());
        break;
    case SIM_FAULT::Readdress:
        answer.Bytes = Readdressed(*who, request);
        break;
    case SIM_FAULT::None:
        break;
    }
    return answer;
}
