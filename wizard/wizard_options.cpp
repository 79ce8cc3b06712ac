/*
 * Turns the arguments into two switches that start off and are only ever set, so order and repeats
 * do not matter.
 */
#include "wizard/wizard_options.h"

WizardOptions ParseWizardOptions(const std::vector<std::string>& args) {
    WizardOptions options;
    for (const std::string& arg : args) {
        if (arg == "-d") options.DebugConsole = true;
        if (arg == "-i") options.SkipAdminCheck = true;
    }
    return options;
}
