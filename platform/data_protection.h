// Machine-scope data protection: secrets sealed with a key that only root can read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t PROTECT_KEY_SIZE = 32;   // AES-256
constexpr std::size_t PROTECT_NONCE_SIZE = 12; // fresh for every sealing
constexpr std::size_t PROTECT_TAG_SIZE = 16;
constexpr std::size_t PROTECT_OVERHEAD = PROTECT_NONCE_SIZE + PROTECT_TAG_SIZE;

// Seals plain (any bytes) with AES-256-GCM under the machine key held in keyFile: sealed is
// nonce, cipher text and tag (plain's size + PROTECT_OVERHEAD bytes). The key file is made on
// first use (mode 0600, its folder created when missing) and never replaced once it exists.
// Returns 0, or the errno of the failing step (EINVAL for a key file of the wrong size).
int Protect(const std::string& keyFile, std::string_view plain, std::string& sealed);

// Opens what Protect sealed with the same key; nothing when the key file cannot be read, the
// input is too short, or the tag does not match (another key, or changed bytes).
std::optional<std::string> Unprotect(const std::string& keyFile, std::string_view sealed);
