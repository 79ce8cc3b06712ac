// The editor's tests: one sandbox per test program (the data folder is read once per process),
// a fresh data folder per test from the fixture, and the editor driven by its controls' names.
#pragma once

#include "agent_process.h"
#include "common/ini_reader.h"
#include "common/ini_structure.h"
#include "common/ini_writer.h"
#include "editor/confex_main.h"
#include "editor/form_setup.h"
#include "gui/animations.h"

#include <QApplication>
#include <QLabel>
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
    static std::unique_ptr<agent_test::AgentSandbox> sandbox = [] {
        auto made = std::make_unique<agent_test::AgentSandbox>();
        for (const auto& [name, value] : made->env) ::setenv(name.c_str(), value.c_str(), 1);
        return made;
    }();
    return *sandbox;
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

using FileSet = std::map<std::string, std::string>;
inline FileSet ReadDataFolder() {
    FileSet files;
    for (const auto& entry : fs::directory_iterator(DataDir()))
        if (entry.is_regular_file() && entry.path().extension() == ".ini")
            files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
}

// A folder of the build tree for what the tests write: "actual", "shots".
inline fs::path OutFolder(const char* name) {
    fs::path folder = fs::path(KESTREL_BINARY_DIR) / "editor/tests" / name;
    fs::create_directories(folder);
    return folder;
}

// The data folder's file equals the golden file; else the written copy lands in actual/.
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

// The saved files loaded again into INI, as every program reads them.
inline void LoadTheSavedFiles() {
    std::memset(&INI, 0, sizeof INI);
    ASSERT_EQ(LoadINI(), 0);
}

template <typename T> T* Find(QObject* form, const char* name) {
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}
inline QWidget* Control(QWidget* form, const char* name) {
    return Find<QWidget>(form, name);
}
inline bool Shown(QWidget* form, const char* name) {
    QWidget* w = Control(form, name);
    return w && w->isVisible();
}
inline QString LabelText(QWidget* form, const char* name) {
    QLabel* label = Find<QLabel>(form, name);
    return label ? label->text() : QString();
}
// A click as the user gives it: only on a control that is shown.
inline void Click(QWidget* form, const char* name) {
    QWidget* w = Control(form, name);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible()) << name << " is hidden";
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
inline void Hover(QWidget* w, bool enter) {
    if (enter) {
        const QPointF at = QRectF(w->rect()).center();
        QEnterEvent event(at, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
}

inline TFormSetup* OpenForm() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TFormSetup*>(w); form && form->isVisible()) return form;
    return nullptr;
}

// Runs the whole program on args; script drives the window once its loop runs. Returns the
// exit code; a window the script leaves open fails the test and is taken down.
inline int RunConfex(std::vector<std::string> args,
                     const std::function<void(TFormSetup*)>& script) {
    args.insert(args.begin(), std::string(KESTREL_BINARY_DIR) + "/editor/confex");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    QTimer::singleShot(0, [&] {
        TFormSetup* form = OpenForm();
        if (!form) {
            ADD_FAILURE() << "no window";
            QApplication::quit();
            return;
        }
        script(form);
        if (OpenForm()) {
            ADD_FAILURE() << "the window stays open";
            QApplication::quit();
        }
    });
    return ConfexMain(static_cast<int>(args.size()), argv.data());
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
