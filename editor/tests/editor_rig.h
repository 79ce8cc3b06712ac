// The editor's tests: one sandbox per test program (the data folder is read once per process),
// a fresh data folder per test from the fixture, and the editor driven by its controls' names.
#pragma once

#include "agent_process.h"
#include "common/config/ini_structure.h"
#include "editor/confex_main.h"
#include "editor/form_setup.h"
#include "gui/animations.h"
#include "tests/rig/window_driver.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace editor_test {

namespace fs = std::filesystem;
using agent_test::ReadFile;

inline fs::path FixtureFolder() {
    return fs::path(KESTREL_SOURCE_DIR) / "editor/tests/fixture";
}
inline fs::path GoldenFolder() {
    return fs::path(KESTREL_SOURCE_DIR) / "editor/tests/golden";
}

// The sandbox of this test program, its environment set in this process.
// A folder of the build's test output (actual files, window grabs), made when first asked.
inline fs::path OutFolder(const char* name) {
    fs::path folder = fs::path(KESTREL_BINARY_DIR) / "editor/tests" / name;
    fs::create_directories(folder);
    return folder;
}

inline agent_test::AgentSandbox& Sandbox() {
    return agent_test::ProcessSandbox();
}

inline fs::path DataDir() {
    return Sandbox().DataFolder();
}

// The data folder holds the fixture's files alone.
inline void ResetDataFolder() {
    fs::remove_all(DataDir());
    fs::create_directories(DataDir());
    for (const auto& entry : fs::directory_iterator(FixtureFolder()))
        if (entry.path().extension() == ".ini")
            fs::copy_file(entry.path(), DataDir() / entry.path().filename());
}

using FileSet = agent_test::IniFileSet;
inline FileSet ReadDataFolder() {
    return agent_test::ReadIniFiles(DataDir());
}

using window_test::Click;
using window_test::Control;
using window_test::Find;
using window_test::Hover;
using window_test::LabelText;
using window_test::Shown;

inline TFormSetup* OpenForm() {
    return window_test::OpenForm<TFormSetup>();
}

// Runs the whole program on args; script drives the window once its loop runs. Returns the
// exit code.
inline int RunConfex(std::vector<std::string> args,
                     const std::function<void(TFormSetup*)>& script) {
    return window_test::RunWindowProgram<TFormSetup>(
        ConfexMain, std::string(KESTREL_BINARY_DIR) + "/editor/confex", std::move(args), script);
}

// The editor started on args without its loop, for tests that look at one page.
class FormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Sandbox();
        ResetDataFolder();
    }
    void TearDown() override {
        form.reset();
        ConfexEnd();
    }
    TFormSetup* Start(const std::vector<std::string>& args = {"-i"}) {
        ConfexStart(args);
        form = std::make_unique<TFormSetup>();
        form->show();
        return form.get();
    }
    std::unique_ptr<TFormSetup> form;
};

} // namespace editor_test
