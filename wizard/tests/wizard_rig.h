// The wizard's tests: one sandbox per test program (the data folder is read once per process),
// a fresh data folder per test from the sample and the test's kestrel.ini, and the wizard
// driven by its controls' names.
#pragma once

#include "agent_process.h"
#include "common/ini_structure.h"
#include "common/language_texts.h"
#include "wizard/form_wizard.h"
#include "wizard/guidra_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace wizard_test {

namespace fs = std::filesystem;
using agent_test::ReadFile;

inline fs::path TestFolder() {
    return fs::path(KESTREL_SOURCE_DIR) / "wizard/tests";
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

// The data folder holds the sample's files with the fixture's kestrel.ini in place of its own.
inline void ResetDataFolder(const std::string& kestrelIni = "no_device.ini") {
    fs::remove_all(DataDir());
    fs::create_directories(DataDir());
    for (const auto& entry : fs::directory_iterator(fs::path(KESTREL_SOURCE_DIR) / "data/config"))
        if (entry.path().extension() == ".ini")
            fs::copy_file(entry.path(), DataDir() / entry.path().filename());
    fs::copy_file(TestFolder() / "fixture" / kestrelIni, DataDir() / "kestrel.ini",
                  fs::copy_options::overwrite_existing);
}

using FileSet = std::map<std::string, std::string>;
inline FileSet ReadDataFolder() {
    FileSet files;
    for (const auto& entry : fs::directory_iterator(DataDir()))
        if (entry.is_regular_file() && entry.path().extension() == ".ini")
            files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
}

template <typename T> T* Find(QObject* form, const char* name) {
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}
inline bool Shown(QWidget* form, const char* name) {
    QWidget* w = Find<QWidget>(form, name);
    return w && w->isVisible();
}
inline QString LabelText(QWidget* form, const char* name) {
    QLabel* label = Find<QLabel>(form, name);
    return label ? label->text() : QString();
}
inline QString Message(QWidget* form) {
    return Shown(form, "LabelErrorMain") ? LabelText(form, "LabelErrorMain") : QString();
}
inline QString Slot(int n) {
    return QString::fromUtf8(Text(n));
}
// A click as the user gives it: only on a control that is shown and enabled.
inline void Click(QWidget* form, const char* name) {
    QWidget* w = Find<QWidget>(form, name);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible()) << name << " is hidden";
    ASSERT_TRUE(w->isEnabled()) << name << " is disabled";
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
inline void Type(QWidget* form, const char* edit, const QString& text) {
    QLineEdit* e = Find<QLineEdit>(form, edit);
    ASSERT_TRUE(e);
    e->setText(text);
}
inline void Choose(QWidget* form, const char* combo, const QString& item) {
    QComboBox* box = Find<QComboBox>(form, combo);
    ASSERT_TRUE(box);
    const int index = box->findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    box->setCurrentIndex(index);
}
inline void Switch(QWidget* form, const char* name, bool on) {
    QCheckBox* box = Find<QCheckBox>(form, name);
    ASSERT_TRUE(box);
    box->setChecked(on);
}

inline TFormWizard* OpenForm() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TFormWizard*>(w); form && form->isVisible()) return form;
    return nullptr;
}

// Runs the whole program on args; script drives the window once its loop runs. Returns the
// exit code; a window the script leaves open fails the test and is taken down.
inline int RunGuidra(std::vector<std::string> args,
                     const std::function<void(TFormWizard*)>& script) {
    args.insert(args.begin(), std::string(KESTREL_BINARY_DIR) + "/wizard/guidra");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    QTimer::singleShot(0, [&] {
        TFormWizard* form = OpenForm();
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
    return GuidraMain(static_cast<int>(args.size()), argv.data());
}

// The wizard started on args without its loop, for tests that look at its pages.
class WizardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Sandbox();
        ResetDataFolder();
    }
    void TearDown() override {
        form.reset();
        GuidraEnd();
    }
    TFormWizard* Start(const std::vector<std::string>& args = {"-i"}) {
        GuidraStart(args);
        form = std::make_unique<TFormWizard>();
        form->show();
        return form.get();
    }
    // The wizard turned to page (1-4) by its Next images, a UPS model chosen on the way.
    TFormWizard* StartOnPage(int page) {
        TFormWizard* f = Start();
        if (Find<QComboBox>(f, "ComboBoxPRTKCode")->currentIndex() < 0)
            Choose(f, "ComboBoxPRTKCode", QStringLiteral("KAVOR11201XX"));
        for (int p = 1; p < page; ++p) {
            Click(f, QStringLiteral("ImageNextPage%1").arg(p).toLatin1().constData());
            EXPECT_EQ(f->FacingPage(), p) << Message(f).toStdString();
        }
        return f;
    }
    std::unique_ptr<TFormWizard> form;
};

} // namespace wizard_test
