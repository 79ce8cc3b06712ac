// The stored forms of the SMTP password ([EmailConfig] Password).
//
// Protected form: "01" followed by the upper-case hexadecimal digits of the machine-protected
// bytes (nonce, cipher text, tag). Older form: byte i of the password stored as that byte plus
// i, modulo 256. A value is read as protected when it has that shape; anything else is the
// older form. An empty password is stored as an empty text.
#pragma once

#include "common/config/ini_structure.h"
#include "platform/data_protection.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Longest password (in bytes) whose protected form fits the record's field.
constexpr std::size_t EMAIL_PASSWORD_MAX_LENGTH =
    (EMAIL_PASSWORD_SIZE - 1) / 2 - 1 - PROTECT_OVERHEAD;

// The machine key in the data folder.
std::string MachineKeyFile();

// Turns plain into its protected form in stored. Returns 0; EMSGSIZE when plain is longer than
// EMAIL_PASSWORD_MAX_LENGTH (nothing is cut); or the errno of reaching the machine key.
int ProtectEmailPassword(std::string_view plain, std::string& stored,
                         const std::string& keyFile = MachineKeyFile());

// The plain password of a stored value in either form; nothing when the value is in the
// protected form but cannot be opened (no access to the key, another machine's key, or the
// text was changed), so that the caller keeps the stored value instead of a wrong password.
std::optional<std::string> UnprotectEmailPassword(std::string_view stored,
                                                  const std::string& keyFile = MachineKeyFile());

// True for a value in the older form: not empty and not shaped as the protected form.
bool IsOlderEmailPassword(std::string_view stored);

// Protects plain into the record's field (an empty plain empties it). Returns what
// ProtectEmailPassword returns; on failure the field keeps what it held.
int StoreEmailPassword(std::string_view plain, char (&field)[EMAIL_PASSWORD_SIZE],
                       const std::string& keyFile = MachineKeyFile());

// Rewrites a stored value still in the older form in the protected form, in place. 0 when done
// or when there is nothing to do (empty, or already shaped as protected); else the error of
// ProtectEmailPassword, and the field keeps its value.
int ProtectOlderEmailPassword(char (&field)[EMAIL_PASSWORD_SIZE],
                              const std::string& keyFile = MachineKeyFile());
