#include "vmtether/password_store.h"

#include "platform/atomic_file.h"
#include "platform/data_protection.h"

#include <fstream>
#include <optional>
#include <sstream>

namespace {

std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> FromHex(const std::string& text) {
    if (text.size() % 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (char c : text.substr(i, 2)) {
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) return std::nullopt;
            value = value * 16 + digit;
        }
        out += static_cast<char>(value);
    }
    return out;
}

} // namespace

int SavePasswords(const std::string& path, const PASSWORDS& passwords, const std::string& keyFile) {
    std::string contents;
    for (const auto& [name, password] : passwords) {
        if (password.empty()) continue;
        std::string sealed;
        if (int error = Protect(keyFile, password, sealed)) return error;
        contents += ToHex(name) + " " + ToHex(sealed) + "\n";
    }
    return WriteFileAtomically(path, contents, 0600);
}

PASSWORDS LoadPasswords(const std::string& path, const std::string& keyFile) {
    PASSWORDS passwords;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name, sealed;
        if (!(fields >> name >> sealed)) continue;
        auto plainName = FromHex(name);
        auto bytes = FromHex(sealed);
        if (!plainName || !bytes) continue;
        if (auto password = Unprotect(keyFile, *bytes)) passwords[*plainName] = *password;
    }
    return passwords;
}
