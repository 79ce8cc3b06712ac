// Byte strings written by hand for the UDP tests: a zero-filled record with patches.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct Patch {
    std::size_t Offset;
    Bytes Data;
};

// "04 00 FA" -> bytes.
inline Bytes Hex(const std::string& text) {
    Bytes out;
    unsigned value = 0;
    int used = 0;
    // %n also counts the blanks that %2x skips, so p lands right behind each pair: for "04 00 FA"
    // it moves by 2, then 3, then 3. The end of the text, or a character that is no hex digit,
    // ends the loop.
    for (const char* p = text.c_str(); std::sscanf(p, "%2x%n", &value, &used) == 1; p += used)
        out.push_back(static_cast<std::uint8_t>(value));
    return out;
}

inline Patch H(std::size_t offset, const std::string& hex) {
    return {offset, Hex(hex)};
}
inline Patch T(std::size_t offset, const std::string& text) {
    return {offset, Bytes(text.begin(), text.end())};
}

inline Bytes Filled(std::size_t size, const std::vector<Patch>& patches) {
    Bytes out(size, 0);
    // Patches go in by list order, so a later one overwrites an earlier one; at() throws when a
    // patch reaches past size.
    for (const auto& p : patches)
        for (std::size_t i = 0; i < p.Data.size(); ++i) out.at(p.Offset + i) = p.Data[i];
    return out;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string HexOf(const Bytes& bytes) {
    std::string out;
    // Two digits, a blank and the terminator.
    char hex[4];
    for (auto b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X ", b);
        out += hex;
    }
    return out;
}
