/*
 * Edits the text of an ini file in memory by plain, case-sensitive searching, and returns false
 * before changing anything when the place to edit is not found.
 */
#include "tools/upssim/line_config.h"

#include <cstdio>

bool SetIniKey(std::string& text, const std::string& sectionKey, const std::string& value) {
    size_t slash = sectionKey.find('/');
    if (slash == std::string::npos) return false;
    size_t start = text.find(std::string("[").append(sectionKey, 0, slash).append("]"));
    if (start == std::string::npos) return false;
    std::string key = sectionKey.substr(slash + 1);
    size_t at = text.find("\n" + key + "=", start);
    // The key must come before the next section header. In the last section that search gives
    // npos, the largest size_t, so a key found there passes.
    if (at == std::string::npos || at > text.find("\n[", start + 1)) return false;
    size_t end = text.find_first_of("\r\n", at + 1);
    // Keeps the line break on both sides, including the CR of a CRLF ending. As a count, npos
    // means up to the end of the text.
    text.replace(at + 1, end == std::string::npos ? end : end - at - 1, key + "=" + value);
    return true;
}

std::string DeviceSections(const std::vector<LINE_DEVICE>& devices, const std::string& port) {
    std::string text;
    for (size_t i = 0; i < devices.size(); ++i) {
        char header[32];
        std::snprintf(header, sizeof header, "[UPS_%02zu]", i);
        const LINE_DEVICE& d = devices[i];
        text += std::string(header) + "\nName=\"" + d.Name + "\"\nType=\"" + d.Type +
                "\"\nConnection=0\nPort=\"" + port + "\"\nAddress=" + std::to_string(d.Address) +
                "\nDevice=1\n\n";
    }
    return text;
}

bool ReplaceSampleDevice(std::string& text, const std::string& sections) {
    size_t start = text.find("[UPS_00]");
    if (start == std::string::npos) return false;
    size_t end = text.find("\n[", start);
    // The end + 1 keeps the line break out of the text that remains but leaves the next section's
    // "[" in place.
    text.replace(start, end == std::string::npos ? end : end + 1 - start, sections);
    return true;
}
