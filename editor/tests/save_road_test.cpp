/*
 * Follows the save and exit paths of the main panel from the start of the editor to its exit code.
 * The table test prepares the data folder, edits INICopy in the running form, replays a list of
 * clicks and expectations, and then checks the exit code and the files left behind. Two further
 * tests give up root in a child process, because that cannot be undone in the test process, and
 * look for text 10. They skip themselves when not run as root.
 */
#include "editor_rig.h"

#include "common/config/snmp_registration.h"
#include "common/folders.h"
#include "common/language_texts.h"

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace editor_test;

namespace {

// Whether the user nobody can read the language file, which the editor finds in the build or
// source tree: a checkout under a folder only root may enter cannot serve an unprivileged start.
bool NobodyReadsTheTexts() {
    const std::string texts = FindDataFile("lang/langnew_00.ini");
    const pid_t child = ::fork();
    // The child drops the group first, since after setuid it would no longer have the right to
    // change it. It leaves through _exit so that the exit handlers and buffered output inherited
    // from the test program do not run twice.
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(1);
        _exit(::access(texts.c_str(), R_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    // A failed fork, a failed wait and a child ended by a signal all count as not readable, so the
    // caller skips rather than fails.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The smallest edit that makes the panel ask before leaving; without one, ImageSave ends the
// editor at once with code 0.
void ChangeName() {
    std::strcpy(INICopy.System.Name, "Saved host");
}

// One way through the panel. An empty Prepare or Edit is skipped.
struct Row {
    const char* Name;
    std::function<void()> Prepare; // before the start: the data folder
    std::function<void()> Edit;    // the edits, on INICopy
    // The user's clicks; each step names a control, or "?" + a label whose text is expected.
    std::vector<std::string> Steps;
    int ExitCode;
    const char* Golden; // kestrel.ini afterwards: a golden file, or nullptr for untouched
};

// "@11" expects text 11 as the main message, "@12:21" text 12 with error 21; "+name" and
// "!name" a control shown or hidden; any other step clicks the control of that name.
void RunSteps(TFormSetup* form, const std::vector<std::string>& steps) {
    for (const std::string& step : steps) {
        SCOPED_TRACE(step);
        if (step[0] == '@') {
            // An ASSERT leaves RunSteps only, so the caller still goes on to its own checks.
            ASSERT_TRUE(Shown(form, "LabelErrorMain"));
            const size_t colon = step.find(':');
            // stoi stops at the first character that is no digit: "@12:21" yields 12 here, and the
            // part after the colon becomes " [Error: 21]" below.
            QString expected = QString::fromUtf8(Text(std::stoi(step.substr(1))));
            if (colon != step.npos)
                expected += QString::fromStdString(" [Error: " + step.substr(colon + 1) + "]");
            EXPECT_EQ(LabelText(form, "LabelErrorMain"), expected);
        } else if (step[0] == '!') {
            // The marker is one character, so the control's name starts right after it.
            EXPECT_FALSE(Shown(form, step.c_str() + 1));
        } else if (step[0] == '+') {
            EXPECT_TRUE(Shown(form, step.c_str() + 1));
        } else {
            Click(form, step.c_str());
            // A fatal failure inside Click returns from Click alone; without this test the
            // remaining steps would run on a form in the wrong state.
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

} // namespace

TEST(SaveRoadTest, EveryWayThroughTheMainPanel) {
    // The exit code tells the paths apart: 0 for leaving with nothing to save or after
    // ImageNotSave straight to its confirmation, 1 for the others, including both rows that do
    // write the file.
    const Row rows[] = {
        {"save, no change", {}, {}, {"ImageSave"}, 0, nullptr},
        {"save, abort",
         {},
         ChangeName,
         {"ImageSave", "@11", "+ImageCancelMain", "ImageAbortMain"},
         1,
         nullptr},
        {"save, cancel keeps the edits, not save, confirm",
         {},
         ChangeName,
         {"ImageSave", "ImageCancelMain", "!LabelErrorMain", "ImageNotSave", "@517",
          "!ImageCancelMain", "ImageConfirmMain"},
         1,
         nullptr},
        {"not save, abort, not save, confirm",
         {},
         ChangeName,
         {"ImageNotSave", "ImageAbortMain", "!LabelErrorMain", "ImageNotSave", "ImageConfirmMain"},
         0,
         nullptr},
        {"saved, restart refused",
         {},
         ChangeName,
         {"ImageSave", "ImageConfirmMain", "@14", "+RectangleShield", "!ImageConfirmMain",
          "!ImageCancelMain", "ImageAbortMain", "@15", "!RectangleShield", "ImageCloseMain"},
         1,
         "saved_name.ini"},
        {"saved with SNMP switched on",
         {},
         [] { INICopy.Network.SNMP = 1; },
         {"ImageSave", "ImageConfirmMain", "@13", "!ImageAbortMain", "ImageCloseMain", "@14",
          "ImageAbortMain", "ImageCloseMain"},
         1,
         "saved_snmp.ini"},
        {"a folder in sensor.ini's place",
         [] { fs::create_directory(DataDir() / "sensor.ini"); },
         ChangeName,
         {"ImageSave", "ImageConfirmMain", "@12:" + std::to_string(EISDIR), "ImageCloseMain"},
         1,
         nullptr},
        {"a hand-edited text with a lone CR",
         [] {
             std::string ini = ReadFile(DataDir() / "kestrel.ini");
             // The empty setting Location="" is 11 characters long, quotes included. If the fresh
             // file lacked it, find would return npos and replace would throw.
             ini.replace(ini.find("Location=\"\""), 11, "Location=\"a\rb\"");
             // The stream is a temporary, closed at the end of the statement, so the file is
             // complete before the editor starts.
             std::ofstream(DataDir() / "kestrel.ini", std::ios::binary) << ini;
         },
         ChangeName,
         {"ImageSave", "ImageConfirmMain", "@12:" + std::to_string(EINVAL), "ImageCloseMain"},
         1,
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        ResetDataFolder();
        std::error_code ec;
        // The SNMP fragment is removed on its own so that one left by an earlier row cannot
        // satisfy or break the checks below. A file that is not there is no error.
        fs::remove(SnmpFragmentPath(), ec);
        if (row.Prepare) row.Prepare();
        // Taken after Prepare, so that the folder or the CR it planted belongs to the expected
        // state.
        const FileSet before = ReadDataFolder();
        const int code = RunConfex({"-i"}, [&](TFormSetup* form) {
            if (row.Edit) row.Edit();
            RunSteps(form, row.Steps);
        });
        EXPECT_EQ(code, row.ExitCode);
        if (!row.Golden) {
            // Comparing the whole folder also catches a partial save: when one file cannot be
            // written, kestrel.ini and the others must stay as they were.
            EXPECT_EQ(ReadDataFolder(), before) << "no file changes";
            EXPECT_FALSE(fs::exists(SnmpFragmentPath()));
            continue;
        }
        EXPECT_EQ(ReadFile(DataDir() / "kestrel.ini"), ReadFile(GoldenFolder() / row.Golden));
        // Ties the fragment to the setting in both directions, so one line serves the row that
        // switches SNMP on and the row that changes only the name.
        EXPECT_EQ(fs::exists(SnmpFragmentPath()), INI.Network.SNMP != 0);
        // The copy follows the comparison, so a refreshing run still reports how the new file
        // differs from the old golden one.
        if (std::getenv("EDITOR_WRITE_GOLDEN"))
            fs::copy_file(DataDir() / "kestrel.ini", GoldenFolder() / row.Golden,
                          fs::copy_options::overwrite_existing);
    }
}

TEST(SaveRoadTest, AUserWhoMayNotWriteGetsText10) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    ResetDataFolder();
    // Read in the parent: what the child does on disk is visible here, whereas its changes in
    // memory end with it.
    const FileSet before = ReadDataFolder();
    // The child's exit code carries the result: 0 for text 10, 91 for another text, 90 if the
    // change of user failed. The user is changed before the start, so everything the form does
    // runs without root.
    EXPECT_EXIT(
        {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(90);
            ConfexStart({"-i"}); // past the administrator test
            TFormSetup form;
            form.show();
            ChangeName();
            QTest::mouseClick(form.findChild<QWidget*>("ImageSave"), Qt::LeftButton);
            QTest::mouseClick(form.findChild<QWidget*>("ImageConfirmMain"), Qt::LeftButton);
            const bool text10 =
                form.findChild<QLabel*>("LabelErrorMain")->text() == QString::fromUtf8(Text(10));
            _exit(text10 ? 0 : 91);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadDataFolder(), before);
}

TEST(SaveRoadTest, WithoutRootAndWithoutSkipTheStartStopsAtText10) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    // Text 10 comes from the language file, so a child that cannot read it would fail for a reason
    // this test is not about.
    if (!NobodyReadsTheTexts()) GTEST_SKIP() << "the language file is not readable by nobody";
    ResetDataFolder();
    // Without "-i" the message is expected as soon as the form is shown, with the close button and
    // without a click on save.
    EXPECT_EXIT(
        {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(90);
            ConfexStart({});
            TFormSetup form;
            form.show();
            const bool text10 =
                form.findChild<QLabel*>("LabelErrorMain")->text() == QString::fromUtf8(Text(10)) &&
                form.findChild<QWidget*>("ImageCloseMain")->isVisible();
            _exit(text10 ? 0 : 91);
        },
        testing::ExitedWithCode(0), "");
}
