/*
 * Runs the wizard from its lock to its exit code. GuidraStart loads INI and the texts and makes
 * the INICopy that the pages edit, GuidraMain shows the form and runs its loop, and GuidraEnd
 * gives back what the start took. StartState and ConfigChanged carry the results between these
 * steps as globals, so a failed start still reaches the window.
 */
#include "wizard/guidra_main.h"

#include "common/admin_check.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "common/ini_reader.h"
#include "common/language_texts.h"
#include "gui/gui_application.h"
#include "platform/single_instance.h"
#include "wizard/form_wizard.h"
#include "wizard/wizard_options.h"
#include "wizard/wizard_state.h"

#include <QApplication>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Held from the start to the end: one wizard per machine.
std::unique_ptr<SingleInstance> WizardLock;

void TakeWizardLock() {
    std::error_code ec;
    std::filesystem::create_directories(RuntimeFolder(), ec);
    int error = 0;
    WizardLock = SingleInstance::Acquire(RuntimeFolder() + "GUIDRA.lock", error);
    // Only a lock held elsewhere counts as a running wizard; another error leaves StartState as it
    // was.
    if (!WizardLock && error == EWOULDBLOCK) StartState = guidra::START_ALREADY_RUNNING;
}

} // namespace

void GuidraStart(const std::vector<std::string>& args) {
    // Cleared before the lock is tried, since TakeWizardLock may already set StartState.
    StartState = guidra::START_OK;
    ConfigChanged = 0;
    SetIniProgram(IniProgram::Guidra);
    TakeWizardLock();
    const WizardOptions options = ParseWizardOptions(args);
    // The wizard traces to its console only.
    Debug.Console = options.DebugConsole;
    Debug.Log = false;
    SetAdministratorCheckSkipped(options.SkipAdminCheck);

    DebugPrint("\nAllocate console ...");
    if (Debug.Console) DebugPrint("Debug screen\n\r");
    DebugPrint("\nLoad INI ...");
    if (LoadINI() != 0) {
        StartState = guidra::START_NO_CONFIGURATION;
    } else {
        DebugPrint("\nAlloc memory for texts ...");
        if (AllocTexts() != 0) {
            StartState = guidra::START_NO_TEXT_MEMORY;
        } else {
            DebugPrint("\nLoad texts ...");
            if (LoadTexts(TEXTS_GUIDRA, INI.System.Language) != 0)
                StartState = guidra::START_NO_LANGUAGE;
        }
    }
    // Made even after a failed load, so the pages have a copy to edit apart from INI.
    std::memcpy(&INICopy, &INI, sizeof INI);
}

// Has to bear a second call: a test that runs GuidraMain gets here again from its fixture's
// teardown.
int GuidraEnd() {
    WizardLock.reset();
    DebugPrint("\nFree console ...");
    // All slots, also those a failed allocation or a second copy left behind.
    FreeText();
    return ConfigChanged ? 1 : 0;
}

int GuidraMain(int argc, char** argv) {
    // Skips the program name; with an argc of 0 the range is empty.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    GuidraStart(args);
    // Tests run the whole program inside their own application.
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance()) {
        app = std::make_unique<QApplication>(argc, argv);
        PrepareGuiApplication();
    }
    {
        // The inner block destroys the form before GuidraEnd frees the texts.
        TFormWizard form;
        form.show();
        QApplication::exec();
    }
    return GuidraEnd();
}
