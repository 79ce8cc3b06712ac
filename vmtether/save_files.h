// A confirmed save: the names are checked before either file is opened, then the shutdown
// file and the settings file are each replaced whole.
#pragma once

#include "vmtether/hyperv_conf.h"

#include <string>
#include <vector>

struct SAVE_PATHS {
    std::string ShutdownFile;
    std::string SettingsFile;
    std::string SecretsFile;
    std::string ProgramFolder; // where hvshutdown lies
};
// The data folder's files and this program's folder.
SAVE_PATHS DefaultSavePaths();

struct SAVE_RESULT {
    std::vector<std::string> Refused; // names that may not reach the script: nothing written
    int Error = 0; // 0; 5 access denied; else the errno (the settings file's when both failed)
};

SAVE_RESULT SaveFiles(const HYPERV_SETTINGS& settings, const SAVE_PATHS& paths);
