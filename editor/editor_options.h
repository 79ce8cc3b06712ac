// The editor's command line: -l N, -d, -i, each compared whole and case-sensitively.
#pragma once

#include <string>
#include <vector>

struct EditorOptions {
    bool LanguageGiven = false;
    int Language = 0; // 0-31; 32 or more counts as 0
    bool Debug = false;
    bool SkipAdminCheck = false;
};

// args without the program name. Any other argument is ignored; -l as the last argument too.
EditorOptions ParseEditorOptions(const std::vector<std::string>& args);
