/*
 * Turns UTF-8 text into SMS-SUBMIT PDUs and hands them to a modem through AT commands on a serial
 * descriptor. GSM_SendSMS opens the modem on demand, then SendToRecipient builds a PDU for a named
 * recipient, announces its length and writes it as hexadecimal. Both start-up and sending go
 * through Command, which writes a line and waits in WaitModemAnswer for a given text. The
 * descriptor, the ready mark and the received text live in Modem, which has no lock, so calls must
 * not overlap.
 */
#include "common/messages/gsm_modem.h"

#include "common/debug_print.h"
#include "platform/modem_port.h"
#include "platform/serial_port.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

GSM_BINDING GsmBinding;
std::atomic<bool> GsmSending{false};

namespace {

// ---- the GSM 7-bit default alphabet ----

// Code points of the default alphabet's 128 characters, by septet.
constexpr char32_t kDefaultAlphabet[128] = {
    U'@', U'£', U'$', U'¥', U'è', U'é', U'ù', U'ì', U'ò', U'Ç',  U'\n', U'Ø', U'ø', U'\r', U'Å',
    U'å', U'Δ', U'_', U'Φ', U'Γ', U'Λ', U'Ω', U'Π', U'Ψ', U'Σ',  U'Θ',  U'Ξ', 0,    U'Æ',  U'æ',
    U'ß', U'É', U' ', U'!', U'"', U'#', U'¤', U'%', U'&', U'\'', U'(',  U')', U'*', U'+',  U',',
    U'-', U'.', U'/', U'0', U'1', U'2', U'3', U'4', U'5', U'6',  U'7',  U'8', U'9', U':',  U';',
    U'<', U'=', U'>', U'?', U'¡', U'A', U'B', U'C', U'D', U'E',  U'F',  U'G', U'H', U'I',  U'J',
    U'K', U'L', U'M', U'N', U'O', U'P', U'Q', U'R', U'S', U'T',  U'U',  U'V', U'W', U'X',  U'Y',
    U'Z', U'Ä', U'Ö', U'Ñ', U'Ü', U'§', U'¿', U'a', U'b', U'c',  U'd',  U'e', U'f', U'g',  U'h',
    U'i', U'j', U'k', U'l', U'm', U'n', U'o', U'p', U'q', U'r',  U's',  U't', U'u', U'v',  U'w',
    U'x', U'y', U'z', U'ä', U'ö', U'ñ', U'ü', U'à'};

constexpr BYTE kEscape = 0x1B;
constexpr BYTE kUnknown = 0x3F; // "?"

struct EXTENSION {
    char32_t CodePoint;
    BYTE Septet;
};
// Characters reached through the escape septet.
constexpr EXTENSION kExtension[] = {{U'\f', 0x0A}, {U'^', 0x14}, {U'{', 0x28}, {U'}', 0x29},
                                    {U'\\', 0x2F}, {U'[', 0x3C}, {U'~', 0x3D}, {U']', 0x3E},
                                    {U'|', 0x40},  {U'€', 0x65}};

// Next code point of UTF-8 text; a malformed sequence yields U+FFFD for one byte.
char32_t NextCodePoint(const unsigned char*& p, const unsigned char* end) {
    unsigned c = *p++;
    int more = c < 0x80             ? 0
               : (c & 0xE0) == 0xC0 ? 1
               : (c & 0xF0) == 0xE0 ? 2
               : (c & 0xF8) == 0xF0 ? 3
                                    : -1;
    if (more < 0) return U'\uFFFD';
    // The longer the sequence, the fewer payload bits its first byte holds: with two bytes to
    // follow, 0x3F >> 2 keeps the low four. The euro sign, E2 82 AC, goes 0x2, 0x82, 0x20AC.
    char32_t code = more == 0 ? c : c & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        // The byte that breaks the sequence is not consumed, so the next call reads it as a
        // character of its own; continuation bytes already taken are covered by this one U+FFFD.
        if (p == end || (*p & 0xC0) != 0x80) return U'\uFFFD';
        code = (code << 6) | (*p++ & 0x3F);
    }
    return code;
}

// The septets of one character: one, or the escape and one.
std::vector<BYTE> Septets(char32_t code) {
    for (BYTE septet = 0; septet < 128; ++septet)
        if (septet != kEscape && kDefaultAlphabet[septet] == code) return {septet};
    for (const auto& entry : kExtension)
        if (entry.CodePoint == code) return {kEscape, entry.Septet};
    return {kUnknown};
}

// The text as septets, cut (never inside an escape pair) to what one SMS holds.
std::vector<BYTE> TextSeptets(const char* text, bool& cut) {
    std::vector<BYTE> septets;
    auto* p = reinterpret_cast<const unsigned char*>(text);
    auto* end = p + std::strlen(text);
    cut = false;
    while (p < end) {
        std::vector<BYTE> next = Septets(NextCodePoint(p, end));
        // An escape pair is measured as a whole: with 159 septets stored, a euro sign needs two
        // more and ends the text at 159.
        if (septets.size() + next.size() > SMS_MAX_SEPTETS) {
            cut = true;
            break;
        }
        septets.insert(septets.end(), next.begin(), next.end());
    }
    return septets;
}

// ---- the PDU ----

struct PDU_WRITER {
    SMS_PDU& Pdu;
    void Put(BYTE value) {
        // Bytes past the array are dropped without a sign. The largest PDU built here stays below
        // that: 12 bytes for the centre, 18 for header and number, 140 for the text, 170 in all.
        if (Pdu.Length < SMS_PDU_SIZE) Pdu.Bytes[Pdu.Length++] = value;
    }
    // Digits as semi-octets: pairs swapped, 0xF filling an odd count.
    void SemiOctets(const std::string& digits) {
        // Expects decimal digits that InternationalDigits has passed. "491" gives 0x94, then 0xF1.
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            BYTE low = static_cast<BYTE>(digits[i] - '0');
            BYTE high = i + 1 < digits.size() ? static_cast<BYTE>(digits[i + 1] - '0') : 0xF;
            Put(static_cast<BYTE>(high << 4 | low));
        }
    }
    // Seven bits per septet, low bits first.
    void Packed(const std::vector<BYTE>& septets) {
        unsigned bits = 0, pending = 0;
        for (BYTE septet : septets) {
            // pending holds the bits not yet written and bits their count. For "hi", 0x68 waits
            // with 7 bits; 0x69 shifted by 7 makes it 0x34E8, so 0xE8 goes out and 0x34 is left
            // with 6 bits for the final byte.
            pending |= static_cast<unsigned>(septet & 0x7F) << bits;
            for (bits += 7; bits >= 8; bits -= 8, pending >>= 8) Put(pending & 0xFF);
        }
        if (bits > 0) Put(pending & 0xFF);
    }
};

constexpr std::size_t kMaxNumberDigits = 20;

// The digits of "+" followed by 1-20 digits; false for anything else.
bool InternationalDigits(const char* number, std::string& digits) {
    if (!number || number[0] != '+') return false;
    digits = number + 1;
    return !digits.empty() && digits.size() <= kMaxNumberDigits &&
           digits.find_first_not_of("0123456789") == std::string::npos;
}

// ---- the modem ----

struct MODEM_STATE {
    int Fd = -1;
    bool Initialised = false;
    bool OpenFailureRecorded = false;
    std::string Received; // at most MODEM_BUFFER_SIZE - 1 bytes
};
MODEM_STATE Modem;

void Trace(const std::string& text) {
    if (GsmBinding.Trace)
        GsmBinding.Trace(text.c_str());
    else
        DebugPrint(text.c_str());
}

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

const INI_SMSCONFIG& Settings() {
    return GsmBinding.Config->SMSConfig;
}

// strnlen stops at the array's end, so a field filled to its last byte, with no NUL, is still read
// within bounds.
template <std::size_t N> std::string Field(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

bool Virtual() {
    return Settings().Allowed == 2;
}

// The result of the write is not looked at: a failed write shows up as a missing answer, which a
// virtual modem accepts.
bool Command(const std::string& line, const char* answer, int ms) {
    ModemWrite(line.data(), line.size());
    return WaitModemAnswer(answer, ms) == 0;
}

const char* OpenRefusal(ModemPortError error) {
    switch (error) {
    case ModemPortError::NotCharDevice:
        return "\n GSM Modem communication: the port is not a character device ";
    case ModemPortError::NotTerminal:
        return "\n GSM Modem communication: the port is not a serial line ";
    default:
        return "";
    }
}

bool OpenPort() {
    std::string port = Field(Settings().Port);
    Trace("\n GSM Modem communication: port open ... ");
    ModemPortResult opened = ModemPortOpen(port);
    if (opened.Error == ModemPortError::None) {
        Modem.Fd = opened.Fd;
        Trace("\n GSM Modem communication: port settings ... ");
        return true;
    }
    Trace(OpenRefusal(opened.Error));
    std::string failure = Format("Cannot open GSM modem port %s !", port.c_str());
    Trace(failure);
    // Sending retries the open whenever the modem is not initialised; the flag, which is never
    // reset, limits the record to one per process.
    if (!Modem.OpenFailureRecorded && GsmBinding.RecordOpenFailure)
        GsmBinding.RecordOpenFailure(failure.c_str());
    Modem.OpenFailureRecorded = true;
    return false;
}

// Stops at the first step that fails and returns its code. A virtual modem passes each command, so
// there only a malformed SMS centre can end the steps early.
int InitSteps() {
    Trace("\n GSM Modem communication: check modem ... ");
    if (!Command("AT\r\n", "OK", 2000)) {
        Trace("\nGSM error: modem is not connected");
        return 2;
    }
    Trace("\n GSM Modem communication: init modem ... ");
    // The reset comes before the settings: run later, it could put the modem's stored profile back
    // over the centre or message format.
    if (!Command("ATZ\r\n", "OK", 2000)) {
        Trace("\nGSM error: GSM modem is not connected");
        return 3;
    }
    Trace("\n GSM Modem communication: set SMS centre ... ");
    std::string centre = Field(Settings().SMSCentre), digits;
    if (!InternationalDigits(centre.c_str(), digits)) {
        Trace("\nGSM error: the SMS centre is not an international number");
        return 4;
    }
    if (!Command("AT+CSCA=\"" + centre + "\"\r\n", "OK", 1000)) return 4;
    Trace("\n GSM Modem communication: set SMS type ... ");
    if (!Command("AT+CMGF=0\r\n", "OK", 1000)) return 5;
    return 0;
}

std::string Hex(const SMS_PDU& pdu) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < pdu.Length; ++i) {
        hex += kDigits[pdu.Bytes[i] >> 4];
        hex += kDigits[pdu.Bytes[i] & 15];
    }
    return hex;
}

bool SendToRecipient(const std::string& text, const INI_SMS& recipient) {
    SMS_PDU pdu;
    std::string centre = Field(Settings().SMSCentre), number = Field(recipient.TelNumber);
    if (!BuildSmsPdu(centre.c_str(), number.c_str(), text.c_str(), pdu)) {
        Trace("\nGSM error: the number or the SMS centre is not an international number");
        return false;
    }
    if (pdu.Cut) Trace("\n GSM Modem communication: text too long for one SMS, cut ");
    SerialPurge(Modem.Fd);
    // The modem expects the length without the SMS-centre part. With an 11-digit centre and
    // recipient and the text "hi", 24 bytes in all less 8 for the centre give 16.
    std::string length = std::to_string(pdu.Length - pdu.SmscLength);
    if (!Command("AT+CMGS=" + length + "\r", ">", 2000)) return false;
    int wait = static_cast<int>(20 * pdu.Length) + 2500;
    // 0x1A (Ctrl+Z) ends the entry and starts the sending. The colon in "+CMGS:" keeps an echo of
    // the "AT+CMGS=" command from passing as the confirmation.
    return Command(Hex(pdu) + "\x1A", "+CMGS:", wait);
}

} // namespace

bool IsInternationalNumber(const char* number) {
    std::string digits;
    return InternationalDigits(number, digits);
}

bool BuildSmsPdu(const char* centre, const char* number, const char* text, SMS_PDU& pdu) {
    std::string centreDigits, numberDigits;
    // Both numbers are checked before pdu is touched, so on false it keeps its old content.
    if (!InternationalDigits(centre, centreDigits) || !InternationalDigits(number, numberDigits))
        return false;
    pdu = SMS_PDU{};
    PDU_WRITER out{pdu};
    // Counts bytes, the type byte included, while the recipient's length below counts digits: 11
    // digits give 7 here and 11 there.
    out.Put(static_cast<BYTE>((centreDigits.size() + 1) / 2 + 1));
    out.Put(0x91);
    out.SemiOctets(centreDigits);
    pdu.SmscLength = pdu.Length;
    out.Put(0x11); // SMS-SUBMIT, relative validity period
    out.Put(0x00); // message reference
    out.Put(static_cast<BYTE>(numberDigits.size()));
    out.Put(0x91);
    out.SemiOctets(numberDigits);
    out.Put(0x00); // protocol identifier
    out.Put(0x00); // default alphabet
    out.Put(0xAA); // valid for 4 days
    std::vector<BYTE> septets = TextSeptets(text ? text : "", pdu.Cut);
    // Counted in septets, not bytes, with an escape pair as two; "hi" gives 2.
    out.Put(static_cast<BYTE>(septets.size()));
    out.Packed(septets);
    return true;
}

int GSM_InitApplication() {
    if (!Settings().Allowed) return 99;
    if (Modem.Fd >= 0) GSM_Close();
    if (!OpenPort()) return 1;
    int rc = InitSteps();
    // For a virtual modem the outcome of the steps is ignored, though the port itself must have
    // opened.
    if (Virtual()) {
        Trace("\n GSM debug message: GSM virtual initialization OK");
        Modem.Initialised = true;
        return 0;
    }
    if (rc != 0)
        GSM_Close();
    else
        Modem.Initialised = true;
    return rc;
}

bool GsmInitialised() {
    return Modem.Initialised;
}

void GSM_Close() {
    if (Modem.Fd >= 0) {
        Trace("\n GSM Modem communication port close ... ");
        ModemPortClose(Modem.Fd);
        Modem.Fd = -1;
        Trace("OK");
    }
    Modem.Initialised = false;
}

// recipients must hold MAX_SMS entries, since the loop visits that many slots and passes over
// those without a name.
int GSM_SendSMS(const char* text, const INI_SMS* recipients) {
    if (!Modem.Initialised && GSM_InitApplication() != 0) return 1;
    Trace("\n GSM Modem communication: send SMS to recipients ... ");
    std::string message = text ? text : "";
    int result = 0;
    for (int i = 0; i < MAX_SMS; ++i) {
        const INI_SMS& recipient = recipients[i];
        if (!recipient.Name[0]) continue;
        Trace(Format("\n GSM Modem communication: send SMS to %s [%s]",
                     Field(recipient.Name).c_str(), Field(recipient.TelNumber).c_str()));
        if (!SendToRecipient(message, recipient)) result = 3;
    }
    return result;
}

void SendSmsText(const char* text) {
    if (!text) return;
    // The flag is set without being tested, so a caller that has to wait must do so before the
    // call.
    GsmSending = true;
    GSM_SendSMS(text, GsmBinding.Config->SMS);
    GsmSending = false;
}

bool ModemWrite(const void* bytes, std::size_t count) {
    int error = EBADF;
    if (Modem.Fd >= 0) {
        // Cleared so that an old errno is not reported as the cause. A failed write that leaves it
        // at 0 counts as ETIMEDOUT, and a closed port as EBADF.
        errno = 0;
        bool written = SerialWrite(Modem.Fd, static_cast<const std::uint8_t*>(bytes), count, 1000);
        error = written ? 0 : errno ? errno : ETIMEDOUT;
    }
    if (error != 0)
        Trace(Format("\nGSMModem WriteFile error: %lX", static_cast<unsigned long>(error)));
    Trace("\n GSM Modem communication: outdata: " +
          std::string(static_cast<const char*>(bytes), count) + "  ");
    return error == 0;
}

void ModemRead() {
    if (Modem.Fd < 0) return;
    std::uint8_t buffer[MODEM_BUFFER_SIZE];
    int got = SerialRead(Modem.Fd, buffer, sizeof buffer);
    if (got > 0)
        Modem.Received.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(got));
    if (Modem.Received.size() > MODEM_BUFFER_SIZE - 1) Modem.Received.clear();
}

int WaitModemAnswer(const char* text, int ms) {
    // Text collected for the previous command must not satisfy this one.
    Modem.Received.clear();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        ModemRead();
        // The collected text is searched as a whole, so an answer split over several reads is
        // still found. This runs before the time check, so even a wait of 0 ms gets one read.
        if (Modem.Received.find(text) != std::string::npos) return 0;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // A line that has hung up brings no answer.
        if (left <= 0 || Modem.Fd < 0 || SerialWaitInput(Modem.Fd, static_cast<int>(left)) < 0)
            break;
    }
    // Reached on time-out, hang-up or a closed port. Other text from the modem does not end the
    // wait, so a refusal is noticed only when the time is up.
    if (!Virtual()) return 1;
    Trace("\n GSM debug message: GSM virtual OK answer");
    return 0;
}
