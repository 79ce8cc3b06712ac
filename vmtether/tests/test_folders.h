// The data folder of the test program: a fresh temporary folder named in ALLUSERSPROFILE
// before anything asks for DataFolder(), so no test reaches the machine's own files.
#pragma once

#include "common/folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline const std::string& TestProfileFolder() {
    static const std::string folder = [] {
        char name[] = "/tmp/vmtether-XXXXXX";
        std::string made = ::mkdtemp(name) ? name : "/tmp/vmtether-test";
        ::setenv("ALLUSERSPROFILE", made.c_str(), 1);
        std::filesystem::create_directories(made + "/Kestrel");
        return made;
    }();
    // Gone with the test program.
    static const struct Cleanup {
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup;
    return folder;
}

// Runs at load, ahead of every test.
inline const bool TestProfileReady = !TestProfileFolder().empty();

// A fresh folder for one test under the data folder.
inline std::filesystem::path TestFolder(const std::string& name) {
    std::filesystem::path folder = std::filesystem::path(DataFolder()) / "tests" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::string GoldenPath(const std::string& name) {
    return std::string(KESTREL_SOURCE_DIR) + "/vmtether/tests/golden/" + name;
}
