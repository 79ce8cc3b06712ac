/*
 * Reads the command line by position instead of searching it, so a known word in the wrong place
 * counts for nothing.
 */
#include "companion/companion_options.h"

namespace {

// A missing position matches nothing.
bool WordAt(const std::vector<std::string>& args, std::size_t position, const char* word) {
    return position < args.size() && args[position] == word;
}

} // namespace

COMPANION_OPTIONS CompanionOptions(const std::vector<std::string>& args) {
    COMPANION_OPTIONS options;
    options.StartedByAgent = WordAt(args, 0, "-nt");
    if (!options.StartedByAgent) return options;
    options.LaunchAsShellUser = WordAt(args, 1, "-s");
    // With "-nt -debug" this stays false, since "-debug" is then the second word; some word has to
    // stand between them.
    options.DebugConsole = options.DebugToFile = WordAt(args, 2, "-debug");
    return options;
}
