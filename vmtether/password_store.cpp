/*
 * Keeps passwords as text lines that are sealed on the way out and opened on the way in; a line
 * that cannot be parsed or opened is skipped without failing the load.
 */
#include "vmtether/password_store.h"

#include "common/hex_text.h"
#include "platform/atomic_file.h"
#include "platform/data_protection.h"

#include <fstream>
#include <optional>
#include <sstream>

int SavePasswords(const std::string& path, const PASSWORDS& passwords, const std::string& keyFile) {
    std::string contents;
    for (const auto& [name, password] : passwords) {
        if (password.empty()) continue;
        std::string sealed;
        // Returning here leaves the existing store untouched, since nothing is written until every
        // password is sealed.
        if (int error = Protect(keyFile, password, sealed)) return error;
        // Hexadecimal keeps blanks and line feeds in a name from breaking the two-field line.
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
