#include "editor/editor_options.h"

#include "common/protocol/network_start.h"

EditorOptions ParseEditorOptions(const std::vector<std::string>& args) {
    EditorOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-l" && i + 1 < args.size()) {
            // The number is looked at as an option too; being none it is ignored.
            WORD language = 0;
            ParseNumber(args[i + 1].c_str(), &language);
            options.LanguageGiven = true;
            options.Language = language < 32 ? language : 0;
        } else if (arg == "-d") {
            options.Debug = true;
        } else if (arg == "-i") {
            options.SkipAdminCheck = true;
        }
    }
    return options;
}
