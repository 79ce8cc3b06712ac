/*
 * Refuses a save with unfit names before writing, and otherwise writes both parts.
 */
#include "vmtether/save_files.h"

#include "common/folders.h"
#include "vmtether/shutdown_file.h"

SAVE_PATHS DefaultSavePaths() {
    return {ShutdownFilePath(), SettingsFilePath(), SecretsFilePath(), ProgramFolder()};
}

SAVE_RESULT SaveFiles(const HYPERV_SETTINGS& settings, const SAVE_PATHS& paths) {
    SAVE_RESULT result;
    result.Refused = RefusedNames(settings);
    if (!result.Refused.empty()) return result;
    int shutdown = WriteShutdownFile(settings, paths.ShutdownFile, paths.ProgramFolder);
    // Runs even when the shutdown file failed, so the settings are not lost with it.
    int saved = SaveSettings(settings, paths.SettingsFile, paths.SecretsFile);
    result.Error = saved ? saved : shutdown;
    return result;
}
