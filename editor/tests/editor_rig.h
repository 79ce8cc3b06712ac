// The editor's tests: one sandbox per test program (the data folder is read once per process),
// a fresh data folder per test from the fixture, and the editor driven by its controls' names.
#pragma once

#include "agent_process.h"
#include "common/config/ini_reader.h"
#include "common/config/ini_structure.h"
#include "common/config/ini_writer.h"
#include "common/language_texts.h"
#include "editor/confex_main.h"
#include "editor/device_list_page.h"
#include "editor/form_setup.h"
#include "gui/animations.h"
#include "gui/picture_button.h"
#include "tests/rig/window_driver.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// A folder of the build tree for what a test writes (grabs, files to look at).
inline fs::path OutFolder(const char* name) {
    fs::path folder = fs::path(KESTREL_BINARY_DIR) / "editor/tests" / name;
    fs::create_directories(folder);
    return folder;
}

// A device entry like the fixture's first, under another name, model and connection.
inline void PutDevice(int d, const char* name, const char* model, WORD connection = 0,
                      const char* port = "", const char* ip = "") {
    INI_UPS& u = INI.UPS[d];
    u = INI.UPS[0];
    std::strcpy(u.Name, name);
    std::strcpy(u.Type, model);
    u.Connection = connection;
    std::strcpy(u.Port, port);
    std::strcpy(u.IPAddress, ip);
}

// Text slot n of the editor's texts now in force.
inline QString T(int slot) {
    return QString::fromUtf8(Text(slot));
}

// The data folder holds the fixture changed by edit, as a saved configuration.
inline void PrepareSite(const std::function<void()>& edit) {
    SetIniProgram(IniProgram::Confex);
    ASSERT_EQ(LoadINI(), 0);
    edit();
    ASSERT_EQ(SaveINI(), 0);
}

// The saved files loaded again into INI, as every program reads them.
inline void LoadTheSavedFiles() {
    std::memset(&INI, 0, sizeof INI);
    ASSERT_EQ(LoadINI(), 0);
}

inline QListWidget* List(TFormSetup* f) {
    return Find<QListWidget>(f, "ListBoxDevices");
}

inline std::vector<TListBoxItem*> Rows(TFormSetup* f) {
    std::vector<TListBoxItem*> rows;
    QListWidget* list = List(f);
    for (int i = 0; list && i < list->count(); ++i)
        rows.push_back(qobject_cast<TListBoxItem*>(list->itemWidget(list->item(i))));
    return rows;
}

inline void ClickRowImage(TFormSetup* f, int row, const char* image) {
    // The list places its rows on its next layout pass, as a user would see them.
    QCoreApplication::processEvents();
    std::vector<TListBoxItem*> rows = Rows(f);
    ASSERT_LT(row, static_cast<int>(rows.size()));
    auto* button = rows[row]->findChild<PictureButton*>(QString::fromLatin1(image));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// A written file of the data folder against its golden copy; a differing one is kept in the
// build tree's actual/ folder.
inline void ExpectGolden(const std::string& file, const std::string& golden) {
    const std::string written = ReadFile(DataDir() / file);
    const std::string expected = ReadFile(GoldenFolder() / golden);
    if (written != expected) {
        std::ofstream(OutFolder("actual") / golden) << written;
        ADD_FAILURE() << file << " differs from " << golden << " (written copy in actual/)";
    }
}

// INICopy written as the main page's Save writes it.
inline void SaveAsTheMainPageDoes() {
    std::memcpy(&INI, &INICopy, sizeof INI);
    ASSERT_EQ(SaveINI(), 0);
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
