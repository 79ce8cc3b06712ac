#include "editor/confex_main.h"

#include "common/config/admin_check.h"
#include "common/config/ini_reader.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "common/language_texts.h"
#include "common/messages/gsm_modem.h"
#include "common/messages/smtp_client.h"
#include "editor/device_records.h"
#include "editor/editor_options.h"
#include "editor/editor_state.h"
#include "editor/form_setup.h"
#include "gui/gui_application.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Held from the start to the end: one editor per machine.
std::unique_ptr<SingleInstance> EditorLock;

void TakeEditorLock() {
    std::error_code ec;
    std::filesystem::create_directories(RuntimeFolder(), ec);
    int error = 0;
    EditorLock = SingleInstance::Acquire(RuntimeFolder() + "confex.lock", error);
    if (!EditorLock && error == EWOULDBLOCK) StartState = START_ALREADY_RUNNING;
}

} // namespace

void ConfexStart(const std::vector<std::string>& args) {
    StartState = START_OK;
    ConfigChanged = 0;
    SetIniProgram(IniProgram::Confex);
    SetDebugLogName(DEBUG_LOG_SETUP);
    TakeEditorLock();
    const EditorOptions options = ParseEditorOptions(args);
    Debug.Console = options.Debug;
    Debug.Log = options.Debug;
    // No shared block is mapped here, so the log is ready from the start.
    SetDebugLogReady(true);
    SetAdministratorCheckSkipped(options.SkipAdminCheck);

    DebugPrint("\nAllocate console ...");
    if (Debug.Console) DebugPrint("Debug screen\n\r");
    DebugPrint("\nLoad INI ...");
    if (LoadINI() != 0) {
        StartState = START_NO_CONFIGURATION;
    } else {
        // Pages and the writer number the entries by place: a hand-edited gap would move
        // references onto other devices at the next save.
        CloseRecordGaps(INI);
        if (options.LanguageGiven) INI.System.Language = static_cast<BYTE>(options.Language);
        DebugPrint("\nAlloc memory for texts ...");
        if (AllocTexts() != 0) {
            StartState = START_NO_TEXT_MEMORY;
        } else {
            DebugPrint("\nLoad texts ...");
            if (LoadTexts(TEXTS_CONFEX, INI.System.Language) != 0) StartState = START_NO_LANGUAGE;
        }
    }
    std::memcpy(&INICopy, &INI, sizeof INI);
}

int ConfexEnd() {
    // Also a mail thread parked after its last mail, so none outlives the configuration.
    MapiClose();
    GSM_Close();
    EditorLock.reset();
    DebugPrint("\nFree console ...");
    // All slots, also those a failed allocation or a second copy left behind.
    FreeText();
    return ConfigChanged ? 1 : 0;
}

int ConfexMain(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    ConfexStart(args);
    // Tests run the whole program inside their own application.
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance()) {
        app = std::make_unique<QApplication>(argc, argv);
        PrepareGuiApplication();
    }
    {
        TFormSetup form;
        form.show();
        QApplication::exec();
    }
    return ConfexEnd();
}
