/*
 * Converts the SMTP password between plain text, the protected form and the older shifted form.
 * ProtectedBytes decides by shape alone which stored form a value has, and reading, testing and
 * upgrading all rely on it. Storing builds the new value completely before the record's field is
 * touched.
 */
#include "common/config/email_password.h"

#include "common/folders.h"
#include "common/hex_text.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr std::string_view PROTECTED_PREFIX = "01";
constexpr std::size_t LONGEST_STORED = EMAIL_PASSWORD_SIZE - 1;

// The sealed bytes of a value shaped like the protected form, else nothing.
std::optional<std::string> ProtectedBytes(std::string_view stored) {
    if (!stored.starts_with(PROTECTED_PREFIX) || stored.size() > LONGEST_STORED)
        return std::nullopt;
    auto bytes = FromHex(stored.substr(PROTECTED_PREFIX.size()));
    // Fewer bytes than the overhead cannot come from Protect, so such a value is taken as the
    // older form.
    if (!bytes || bytes->size() < PROTECT_OVERHEAD) return std::nullopt;
    return bytes;
}

// Undoes the shift by position: stored "ace" gives 'a'-0, 'c'-1, 'e'-2, which is "abc".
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
    return Unprotect(keyFile, *sealed);
}

bool IsOlderEmailPassword(std::string_view stored) {
    return !stored.empty() && !ProtectedBytes(stored);
}

int StoreEmailPassword(std::string_view plain, char (&field)[EMAIL_PASSWORD_SIZE],
                       const std::string& keyFile) {
    std::string stored;
    if (int error = ProtectEmailPassword(plain, stored, keyFile)) return error;
    // Clearing the whole field first removes the tail of a longer old value and leaves the
    // terminating zero that memcpy does not write.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, stored.data(), stored.size());
    return 0;
}

int ProtectOlderEmailPassword(char (&field)[EMAIL_PASSWORD_SIZE], const std::string& keyFile) {
    const std::string_view stored(field, strnlen(field, LONGEST_STORED));
    if (!IsOlderEmailPassword(stored)) return 0;
    // FromOlderForm returns its own copy, so the field that stored points into can be overwritten.
    return StoreEmailPassword(FromOlderForm(stored), field, keyFile);
}
