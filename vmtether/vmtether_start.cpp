/*
 * Brings the configurator up and takes it down again. VmtetherMain creates the QApplication, runs
 * StartVmtether and opens the window whatever came of the start. The start steps report through
 * StartState, which StartStateMessage turns into English text. A later failure overwrites an
 * earlier one, so only the last is kept: a COM failure followed by a missing lock ends as
 * START_ALREADY_RUNNING.
 */
#include "vmtether/vmtether_start.h"

#include "common/config/ini_reader.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "common/language_texts.h"
#include "gui/gui_application.h"
#include "platform/wmi_connection.h"
#include "vmtether/vmtether_form.h"

#include <QApplication>
#include <cerrno>
#include <filesystem>

namespace vmtether {
std::uint8_t StartState = START_OK;
} // namespace vmtether

const char* StartStateMessage(std::uint8_t state) {
    switch (state) {
    case START_NO_LANGUAGE:
        return "Cannot load language strings file !";
    case START_NO_TEXT_MEMORY:
        return "Low memory for strings !";
    case START_NO_CONFIGURATION:
        return "Cannot load initialization file !";
    case START_ALREADY_RUNNING:
        return "CONFIGHYPERV already run";
    case START_NO_COM:
        return "CoInitializeEx failed";
    case START_NO_COM_SECURITY:
        return "CoInitializeSecurity failed";
    default:
        return "";
    }
}

HyperVOptions ParseHyperVOptions(const std::vector<std::string>& args) {
    HyperVOptions options;
    for (const std::string& arg : args)
        if (arg == "-d") options.Debug = true;
    return options;
}

std::string ConfigLockPath() {
    return RuntimeFolder() + "CONFIGHYPERV.lock";
}

std::unique_ptr<SingleInstance> StartVmtether(const std::vector<std::string>& args) {
    // Reset first, so that a second start in the same process does not keep the earlier result.
    StartState = START_OK;
    if (unsigned long result = WmiInitialize()) {
        DebugPrintf("\nCoInitializeEx failed: %lx", result);
        StartState = START_NO_COM;
    }
    std::error_code ignored;
    // The lock file lies in this folder, so the folder has to come before Acquire. A failure to
    // create it is not reported here.
    std::filesystem::create_directories(RuntimeFolder(), ignored);
    int error = 0;
    auto lock = SingleInstance::Acquire(ConfigLockPath(), error);
    if (!lock) StartState = START_ALREADY_RUNNING;
    SetDebugLogName(DEBUG_LOG_SETUP);
    if (ParseHyperVOptions(args).Debug) {
        Debug.Console = true;
        Debug.Log = true;
        SetDebugLogReady(true);
        DebugPrint("Debug screen\n\r");
    }
    DebugPrint("\nLoad INI ...");
    SetIniProgram(IniProgram::Vmtether);
    if (LoadINI() != 0) {
        StartState = START_NO_CONFIGURATION;
        return lock;
    }
    DebugPrint("\nAlloc memory for texts ...");
    if (AllocTexts() != 0) {
        StartState = START_NO_TEXT_MEMORY;
        return lock;
    }
    DebugPrint("\nLoad texts ...");
    // Needs the language number from LoadINI and the memory from AllocTexts, hence the early
    // returns above.
    if (LoadTexts(TEXTS_CONFEX, INI.System.Language) != 0) StartState = START_NO_LANGUAGE;
    return lock;
}

int VmtetherMain(int argc, char** argv) {
    QApplication app(argc, argv);
    PrepareGuiApplication();
    auto lock = StartVmtether({argv + 1, argv + argc});
    {
        // The inner block destroys the form before the lock is released and the texts are freed.
        TFormConfigHyperV form;
        form.show();
        app.exec();
    }
    lock.reset();
    DebugPrint("\nFree console ...");
    FreeText();
    return 0;
}
