/*
 * Works out the folders and object names from the executable's location and the environment. The
 * program and data folders are determined once, on first use, and kept, so a later change of
 * ALLUSERSPROFILE has no effect; the runtime folder and object names read their variables on each
 * call. An empty variable counts as unset.
 */
#include "common/folders.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string EnvOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return (value && *value) ? value : fallback;
}

} // namespace

const std::string& ProgramFolder() {
    static const std::string folder = [] {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        // Falls back to the current directory when the link cannot be read.
        return ec ? std::string("./") : WithSlash(exe.parent_path().string());
    }();
    return folder;
}

const std::string& DataFolder() {
    static const std::string folder = [] {
        const char* root = std::getenv("ALLUSERSPROFILE");
        if (root && *root) return WithSlash(root) + "Kestrel/";
        return std::string("/var/lib/kestrel/");
    }();
    return folder;
}

std::string RuntimeFolder() { return WithSlash(EnvOr("KESTREL_RUNTIME_DIR", "/run/kestrel")); }

// Name "Block" with instance "2" gives "/Block-2", so two instances do not share objects.
std::string GlobalObjectName(const std::string& name) {
    std::string result = "/" + name;
    const char* instance = std::getenv("KESTREL_INSTANCE");
    if (instance && *instance) result += std::string("-") + instance;
    return result;
}

std::string FindDataFile(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const fs::path& dir : {fs::path(ProgramFolder()),
                                fs::path(ProgramFolder()) / "../share/kestrel",
                                fs::path(KESTREL_DATA_DIR)}) {
        fs::path candidate = dir / name;
        // Normalising resolves the "..": "/opt/k/bin/../share/kestrel/x" becomes
        // "/opt/k/share/kestrel/x".
        if (fs::exists(candidate, ec)) return candidate.lexically_normal().string();
    }
    // Found nowhere, the name still gets a full path, and the caller notices when opening it.
    return ProgramFolder() + name;
}
