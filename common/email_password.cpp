/*
 * Converts the mail password between plain text and the form kept in the configuration. New values
 * are sealed with the key file and stored as "01" followed by hexadecimal digits. Reading decides
 * by shape alone: what does not look like that form is read as the older one, in which each
 * character is raised by its position.
 */
#include "common/email_password.h"

#include "common/folders.h"

#include <cerrno>

namespace {

constexpr std::string_view PROTECTED_PREFIX = "01";
constexpr std::size_t LONGEST_STORED = EMAIL_PASSWORD_SIZE - 1;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string ToHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::optional<std::string> FromHex(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// The sealed bytes of a value shaped like the protected form, else nothing.
std::optional<std::string> ProtectedBytes(std::string_view stored) {
    // A failed check is no error here; it sends the caller to the older form.
    if (!stored.starts_with(PROTECTED_PREFIX) || stored.size() > LONGEST_STORED)
        return std::nullopt;
    auto bytes = FromHex(stored.substr(PROTECTED_PREFIX.size()));
    // Sealing adds PROTECT_OVERHEAD bytes, so anything shorter cannot be a sealed value.
    if (!bytes || bytes->size() < PROTECT_OVERHEAD) return std::nullopt;
    return bytes;
}

std::string FromOlderForm(std::string_view stored) {
    std::string plain;
    for (std::size_t i = 0; i < stored.size() && stored[i] != '\0'; ++i)
        plain += static_cast<char>(static_cast<unsigned char>(stored[i]) - i);
    return plain;
}

} // namespace

std::string MachineKeyFile() {
    return DataFolder() + "machine.key";
}

int ProtectEmailPassword(std::string_view plain, std::string& stored, const std::string& keyFile) {
    // Cleared before plain is read, so plain must not be a view of stored. After an error stored
    // is empty.
    stored.clear();
    if (plain.size() > EMAIL_PASSWORD_MAX_LENGTH) return EMSGSIZE;
    if (plain.empty()) return 0;
    std::string sealed;
    int error = Protect(keyFile, plain, sealed);
    if (!error) stored = std::string(PROTECTED_PREFIX) + ToHex(sealed);
    return error;
}

std::optional<std::string> UnprotectEmailPassword(std::string_view stored,
                                                  const std::string& keyFile) {
    auto sealed = ProtectedBytes(stored);
    if (!sealed) return FromOlderForm(stored);
    // A value of the protected shape that cannot be unsealed is not tried as the older form.
    return Unprotect(keyFile, *sealed);
}
