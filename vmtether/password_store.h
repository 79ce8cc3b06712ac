// "vmtether.secrets": the host passwords, each sealed with the machine key (AES-256-GCM)
// under its server name; one line per server, name and sealed bytes in hexadecimal.
#pragma once

#include <map>
#include <string>

using PASSWORDS = std::map<std::string, std::string>; // server name -> password

// Replaces the store whole (mode 0600) with these passwords; empty ones are left out.
// 0, or the errno of the step that failed.
int SavePasswords(const std::string& path, const PASSWORDS& passwords, const std::string& keyFile);
// Every password the store holds and the key opens; a missing store gives none.
PASSWORDS LoadPasswords(const std::string& path, const std::string& keyFile);
