// The wizard's command line: -d and -i, each compared whole and case-sensitively.
#pragma once

#include <string>
#include <vector>

struct WizardOptions {
    bool DebugConsole = false;
    bool SkipAdminCheck = false;
};

// args without the program name; any other argument is ignored.
WizardOptions ParseWizardOptions(const std::vector<std::string>& args);
