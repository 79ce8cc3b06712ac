#include "viewer/editor_launch.h"

#include "common/folders.h"
#include "platform/detached_process.h"

#include <filesystem>
#include <unistd.h>

namespace {
constexpr const char* EDITOR = "confex";
constexpr const char* PKEXEC = "/usr/bin/pkexec";
} // namespace

std::vector<std::string> EditorCommand(const std::string& programFolder, bool root) {
    namespace fs = std::filesystem;
    std::string path;
    for (const fs::path& candidate :
         {fs::path(programFolder) / EDITOR, fs::path(programFolder) / ".." / "editor" / EDITOR})
        if (fs::is_regular_file(candidate)) {
            path = fs::weakly_canonical(candidate).string();
            break;
        }
    if (path.empty()) return {};
    // The editor writes files the agent runs programs from: it needs root, and gets it only
    // through polkit, never by inheriting from a desktop program.
    if (root) return {path};
    return {PKEXEC, path};
}

void StartEditor() {
    std::vector<std::string> argv = EditorCommand(ProgramFolder(), ::geteuid() == 0);
    if (!argv.empty()) StartDetachedProcess(argv);
}
