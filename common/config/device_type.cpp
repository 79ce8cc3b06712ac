/*
 * Maps a product code to a device type by its first five letters, then by its length (MORVA) or
 * its sixth character (KAVOR).
 */
#include "common/config/device_type.h"

#include <string_view>

namespace {

constexpr std::size_t CODE_LENGTH = 12;

DEVTYPE KavorType(char variant) {
    switch (variant) {
    case '3':
        return DEVTYPE_STS;
    case '4':
        return DEVTYPE_DBX;
    case '5':
        return DEVTYPE_CBX;
    default:
        return DEVTYPE_KAVOR;
    }
}

} // namespace

DEVTYPE GetDeviceType(const char* code) {
    std::string_view text = code ? code : "";
    // This length check also makes text[5] below a valid index.
    if (text.size() < CODE_LENGTH) return DEVTYPE_NONE;
    if (text.starts_with("MORVA"))
        return text.size() == CODE_LENGTH ? DEVTYPE_MORVA : DEVTYPE_MORVA_LONG;
    if (text.starts_with("KAVOR")) return KavorType(text[5]);
    if (text.starts_with("KELTA")) return DEVTYPE_KELTA;
    return DEVTYPE_NONE;
}
