/*
 * Turns the device records and the INI settings into the ordered string lists that fill the '$'
 * marks of the page templates. PagePlaceholders picks a builder by page number, and the builder
 * puts each string at a fixed index, so an index changed here must change together with the
 * template's mark order. Text from records and settings goes through HtmlText, while numbers,
 * colours and comment marks are built here and go in as they are. No state is kept between calls:
 * each call reads the records afresh.
 */
#include "agent/network/html_placeholders.h"

#include "agent/link/binary_decoders.h"
#include "common/block/shared_memory.h"
#include "common/config/connection_kinds.h"
#include "common/config/device_type.h"
#include "common/config/ini_structure.h"
#include "common/os_version_text.h"
#include "common/system_info.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* COMMENT_OPEN = "<!--";
constexpr const char* COMMENT_CLOSE = "-->";
constexpr const char* REPLACEMENT = "\xEF\xBF\xBD"; // U+FFFD
constexpr const char* UNDEFINED_NAME = "Undefined";

constexpr const char* COLOUR_ALARM = "FF000F";
constexpr const char* COLOUR_GOOD = "00FF00";
constexpr const char* COLOUR_WARNING = "FFFF00";
constexpr const char* COLOUR_INACTIVE = "808080";

constexpr int DEVICE_MARKS = 58;
constexpr int OVERVIEW_MARKS = 71;
// Two header marks, then three per device: 2 + 3 * 32 = 98.
constexpr int PARAMETER_MARKS = 2 + 3 * HTML_DEVICE_PAGES;
constexpr WORD UNKNOWN_WORD = 0xFFFF;
constexpr WORD BATCAP_UNKNOWN = 255;

// Code points HTML forbids in a document: controls other than white space, noncharacters.
bool AllowedInHtml(char32_t c) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    if (c >= 0x7F && c <= 0x9F) return false;
    if (c >= 0xFDD0 && c <= 0xFDEF) return false;
    // Refuses the last two code points of every plane: 0x1FFFF & 0xFFFE gives 0xFFFE.
    return (c & 0xFFFE) != 0xFFFE;
}

// Length of the valid UTF-8 sequence at text[i] and its code point; 0 when not valid.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& c) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // Bytes 0x80 to 0xC1 cannot start a sequence (continuation bytes and overlong forms), and
    // leads above 0xF4 would pass U+10FFFF; both give 0.
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > text.size()) return 0;
    // The mask keeps the lead's payload bits, 0x0F for length 3. E2 82 AC starts with 2, becomes
    // 0x82 after the second byte and 0x20AC after the third.
    c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = c << 6 | (byte(i + k) & 0x3F);
    }
    // Indexed by length, this catches overlong forms: E0 80 80 decodes to 0, below 0x800, and is
    // refused. Surrogates are refused too.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

const char* Escape(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

// A fixed-size text field of a record, which need not end in NUL.
template <std::size_t N> std::string Field(const char (&field)[N]) {
    // strnlen stops at N, so a full field is not read past its end. A character cut off there
    // gives one U+FFFD for each byte left of it.
    return HtmlText(std::string_view(field, strnlen(field, N)));
}

std::string Number(unsigned value) {
    return std::to_string(value);
}

// value * 0.1 with one decimal, from integers: no locale decides the separator.
std::string Tenths(WORD value) {
    // 499 becomes "49.9" and 5 becomes "0.5".
    return Number(value / 10u) + "." + Number(value % 10u);
}

std::string Colour(bool set, bool good) {
    return set ? (good ? COLOUR_GOOD : COLOUR_ALARM) : COLOUR_INACTIVE;
}

// Bits 12 and 13 are green when set, the others red; a clear bit is grey whichever it is.
std::string StatusColour(WORD statusWord, int bit) {
    return Colour((statusWord >> bit & 1) != 0, bit == 12 || bit == 13);
}

// 0 to 30 is red, 31 to 120 yellow, 121 and up green; the unknown value also shows green.
std::string BattimeColour(WORD battime) {
    if (battime == UNKNOWN_WORD || battime >= 121) return COLOUR_GOOD;
    return battime >= 31 ? COLOUR_WARNING : COLOUR_ALARM;
}

// The binary family tells its phases by the nominal code: a single-phase unit would show
// phases 2 and 3 at 0 V.
bool ThreePhase(const SM_DEV& d) {
    if (d.DeviceType == DEVTYPE_MORVA || d.DeviceType == DEVTYPE_MORVA_LONG)
        return d.NominalCode >= MORVA_THREE_PHASE_CODE;
    return d.DeviceType == DEVTYPE_KAVOR && (d.UPSType == '3' || d.UPSType == '4') &&
           d.IOConf != '1';
}

// How the device is reached: local line, SNMP or another agent.
std::string LinkText(int k) {
    // The record is used without a null test, so callers check DeviceConfigured(k) first.
    const SM_DEV& d = *SMDevices[k];
    switch (d.Connection) {
    case CONN_SERIAL:
        return "L," + Field(INI.UPS[k].Port);
    case CONN_SNMP:
        return "S," + Field(d.IPAddress) + "," + Number(d.Device);
    case CONN_TCPIP:
    case CONN_TCPIP2:
    case CONN_TCPIP4:
        return "T," + Field(d.IPAddress) + "," + Number(d.Device);
    default:
        return HTML_UNKNOWN;
    }
}

std::string DeviceLink(int k) {
    return DeviceConfigured(k) ? DevicePageName(k) : HTML_UNDEFINED_PAGE;
}

std::string DeviceName(int k) {
    return DeviceConfigured(k) ? Field(SMDevices[k]->Name) : UNDEFINED_NAME;
}

// Each phase takes three marks in a row: the value, the bar image and the bar width.
void PutPhaseValues(std::vector<std::string>& v, const SM_DEV& d) {
    const WORD vin[] = {d.Vin1, d.Vin2, d.Vin3};
    const int vinMarks[] = {20, 24, 27};
    const WORD load[] = {d.Load1, d.Load2, d.Load3};
    const int loadMarks[] = {31, 35, 38};
    for (int phase = 0; phase < 3; ++phase) {
        int n = vinMarks[phase];
        v[n] = Number(vin[phase]);
        v[n + 1] = HTML_POINT_IMAGE;
        // 225 fills half the bar: (225 - 150) * 100 / 150 = 50. At 150 or less the width is 1,
        // from 300 on it is 100.
        v[n + 2] = Number(Percent(vin[phase], 150, 150));
        n = loadMarks[phase];
        v[n] = Number(load[phase]);
        v[n + 1] = HTML_POINT_IMAGE;
        v[n + 2] = Number(Percent(load[phase], 0, 110));
    }
    // Without three phases, the marks around phases 2 and 3 open and close an HTML comment. Their
    // values are still filled in, so the mark count stays the same, but the browser hides them.
    std::string open = ThreePhase(d) ? "" : COMMENT_OPEN;
    std::string close = ThreePhase(d) ? "" : COMMENT_CLOSE;
    for (int n : {23, 34, 51}) v[n] = open;
    for (int n : {30, 41, 56}) v[n] = close;
    const WORD vout[] = {d.Vout1, d.Vout2, d.Vout3};
    const WORD vbypass[] = {d.Vbypass1, d.Vbypass2, d.Vbypass3};
    const int outMarks[] = {49, 52, 54};
    for (int phase = 0; phase < 3; ++phase) {
        v[outMarks[phase]] = Number(vout[phase]);
        v[outMarks[phase] + 1] = Number(vbypass[phase]);
    }
}

void PutBatteryValues(std::vector<std::string>& v, const SM_DEV& d) {
    WORD batcap = d.UPSShutStatus.Batcap;
    WORD battime = d.UPSShutStatus.Battime;
    v[42] = batcap < BATCAP_UNKNOWN ? Number(batcap) : HTML_UNKNOWN;
    v[43] = HTML_POINT_IMAGE;
    // An unknown capacity gets width 0, which Percent never returns; a known capacity of 0 still
    // shows a bar of width 1.
    v[44] = batcap < BATCAP_UNKNOWN ? Number(Percent(batcap, 0, 100)) : "0";
    v[45] = BattimeColour(battime);
    v[46] = battime != UNKNOWN_WORD ? Number(battime) : HTML_UNKNOWN;
    v[47] = Tenths(d.Fout);
    v[48] = Tenths(d.Fbypass);
}

std::vector<std::string> DeviceValues(int k) {
    // The empty list tells the page refresh that the device has no page.
    if (!DeviceConfigured(k)) return {};
    const SM_DEV& d = *SMDevices[k];
    std::vector<std::string> v(DEVICE_MARKS, HTML_UNKNOWN);
    v[0] = Field(d.Name);
    v[1] = Field(d.Serial);
    v[2] = Field(d.PRTK);
    v[3] = LinkText(k);
    v[4] = Field(d.CurrentStateText);
    WORD statusWord = d.UPSShutStatus.StatusWord;
    for (int bit = 0; bit <= 10; ++bit) v[5 + bit] = StatusColour(statusWord, bit);
    // Bit 11 has no mark, so the offset drops from 5 to 4: bit 10 is at mark 15, bit 12 at 16, bit
    // 15 at 19.
    for (int bit = 12; bit <= 15; ++bit) v[4 + bit] = StatusColour(statusWord, bit);
    PutPhaseValues(v, d);
    PutBatteryValues(v, d);
    char comm[16];
    std::snprintf(comm, sizeof comm, "[%X] ", d.CommStatus);
    v[57] = comm + Field(d.CommText) + " [" + Field(d.AnswerTimeText) + "]";
    return v;
}

// No web link: the link parts of the overview stay inside comments.
std::vector<std::string> OverviewValues() {
    // The entries start empty, so marks 1 and 69, not set below, put nothing on the page instead
    // of "?".
    std::vector<std::string> v(OVERVIEW_MARKS);
    v[0] = COMMENT_OPEN;
    v[2] = HTML_LOGO_IMAGE;
    v[3] = COMMENT_CLOSE;
    for (int k = 0; k < HTML_DEVICE_PAGES; ++k) {
        // Link and name in pairs: device 0 at marks 4 and 5, device 31 at 66 and 67, just before
        // the closing marks.
        v[4 + 2 * k] = DeviceLink(k);
        v[5 + 2 * k] = DeviceName(k);
    }
    v[68] = COMMENT_OPEN;
    v[70] = COMMENT_CLOSE;
    return v;
}

std::vector<std::string> ParameterValues() {
    std::vector<std::string> v(PARAMETER_MARKS);
    v[0] = HtmlText(ProgramText());
    v[1] = HtmlText(OSText());
    for (int k = 0; k < HTML_DEVICE_PAGES; ++k) {
        v[2 + 3 * k] = DeviceName(k);
        // A device that is not configured keeps two empty strings after its name, so the marks of
        // later devices do not shift.
        if (!DeviceConfigured(k)) continue;
        v[3 + 3 * k] = LinkText(k);
        v[4 + 3 * k] = Field(SMDevices[k]->CurrentStateText);
    }
    return v;
}

std::vector<std::string> SystemValues() {
    return {HtmlText(ProgramText()), HtmlText(OSText()), Field(INI.System.Name),
            Field(INI.System.Location), Field(INI.System.Contact)};
}

} // namespace

int Percent(int value, int base, int span) {
    if (span == 0) return 1;
    // The wider type keeps the product from overflowing for large values.
    long long percent = (static_cast<long long>(value) - base) * 100 / span;
    return percent <= 0 ? 1 : percent > 100 ? 100 : static_cast<int>(percent);
}

std::string HtmlText(std::string_view text) {
    std::string html;
    html.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t length = DecodeUtf8(text, i, c);
        if (length == 0 || !AllowedInHtml(c)) {
            html += REPLACEMENT;
            // After an invalid byte only that byte is skipped, so a valid character right behind
            // it survives; a valid but forbidden character is skipped whole and gives one
            // replacement.
            i += length == 0 ? 1 : length;
        } else if (const char* escaped = Escape(text[i])) {
            html += escaped;
            ++i;
        } else {
            html.append(text.substr(i, length));
            i += length;
        }
    }
    return html;
}

std::string DevicePageName(int k) {
    char name[24];
    std::snprintf(name, sizeof name, "ups_%02i.htm", k + 1);
    return name;
}

bool DeviceConfigured(int k) {
    // The order matters: the range is tested before the index is used, and the pointer before the
    // name is read.
    return k >= 0 && k < HTML_DEVICE_PAGES && SMDevices[k] && SMDevices[k]->Name[0] != '\0';
}

std::vector<std::string> PagePlaceholders(int page) {
    switch (page) {
    case PAGE_OVERVIEW:
        return OverviewValues();
    case PAGE_PARAMETERS:
        return ParameterValues();
    case PAGE_SYSTEM:
        return SystemValues();
    default:
        // Any other number lands here; outside 0 to 31, DeviceConfigured refuses it and the list
        // is empty.
        return DeviceValues(page);
    }
}
