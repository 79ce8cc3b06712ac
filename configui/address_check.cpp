/*
 * Decides by form alone whether a text can serve as a host or e-mail address; nothing is resolved
 * or looked up. IsAgentAddress is IsHostAddress with the length of the agent's field.
 * IsHostAddress passes the text to one of two private checkers, and both walk it from dot to dot.
 */
#include "configui/address_check.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace {

constexpr std::size_t MAX_ADDRESS = 31;
constexpr std::size_t MAX_LABEL = 63;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsNameCharacter(char c) {
    return IsDigit(c) || c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Leading zeros are refused: the resolver would read such a part as octal, or not at all.
bool IsIpv4(std::string_view text) {
    int parts = 0;
    bool allZero = true, allFull = true;
    std::size_t start = 0;
    // start may equal the size once, so a final dot yields an empty last part: for "1.2.3." the
    // fourth part is empty and refused.
    while (start <= text.size()) {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, dot - start);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
        int value = 0;
        // The caller lets only digits and dots through, and the part has at most three characters,
        // so value stays within 0 to 999.
        for (char c : part) value = value * 10 + (c - '0');
        if (value > 255) return false;
        allZero = allZero && value == 0;
        allFull = allFull && value == 255;
        ++parts;
        start = dot + 1;
    }
    return parts == 4 && !allZero && !allFull;
}

bool IsHostName(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string_view label = text.substr(start, dot - start);
        if (label.empty() || label.size() > MAX_LABEL) return false;
        // front and back need a label that is not empty, which the test above has settled.
        if (label.front() == '-' || label.back() == '-') return false;
        if (!std::all_of(label.begin(), label.end(), IsNameCharacter)) return false;
        start = dot + 1;
    }
    return true;
}

} // namespace

bool IsAgentAddress(std::string_view text) {
    return IsHostAddress(text, MAX_ADDRESS);
}

bool IsHostAddress(std::string_view text, std::size_t maxLength) {
    if (text.empty() || text.size() > maxLength) return false;
    // Digits and dots alone are meant as an IPv4 address, so 1.2.3 is not a host name.
    const bool numeric =
        std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || c == '.'; });
    return numeric ? IsIpv4(text) : IsHostName(text);
}

bool IsEmailAddress(std::string_view text, std::size_t maxLength) {
    if (text.size() > maxLength) return false;
    const std::size_t at = text.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 == text.size()) return false;
    if (text.find('@', at + 1) != std::string_view::npos) return false;
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative without the cast and be
        // refused as below the blank.
        return static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>' || c == 0x7F;
    });
}
