/*
 * Covers the wizard's command line, the messages of a failed start and the exit code of runs that
 * save nothing. The start tests set up the data folder, run the wizard with a script of clicks and
 * compare the value RunGuidra returns. That value follows the last Finish, so a run that never
 * reaches it ends with 0.
 */
#include "wizard_rig.h"

#include "common/folders.h"
#include "platform/single_instance.h"
#include "wizard/wizard_options.h"
#include "wizard/wizard_state.h"

using namespace wizard_test;

TEST(WizardOptionsTest, ReadsTheCommandLine) {
    struct Case {
        std::vector<std::string> Args;
        bool Debug, Skip;
    };
    // Upper case and longer words such as -dx must set nothing, and the order of the two switches
    // must not matter.
    const Case cases[] = {
        {{}, false, false},         {{"-d"}, true, false},        {{"-i"}, false, true},
        {{"-i", "-d"}, true, true}, {{"-D", "-I"}, false, false}, {{"-dx", "x"}, false, false},
    };
    for (const Case& c : cases) {
        const WizardOptions options = ParseWizardOptions(c.Args);
        EXPECT_EQ(options.DebugConsole, c.Debug);
        EXPECT_EQ(options.SkipAdminCheck, c.Skip);
    }
}

// A failed start leaves only the message with its Close button. The last row has two failures at
// once and expects the missing configuration to win over the running instance.
TEST(WizardStartTest, AFailedStartShowsItsMessageAndCloseEndsWithZero) {
    Sandbox();
    struct Row {
        const char* Name;
        bool HoldLock;
        bool RemoveConfiguration;
        const char* Message;
    };
    const Row rows[] = {
        {"second instance", true, false, "GUIDRA already runs"},
        {"no kestrel.ini", false, true, "Cannot load initialization file !"},
        {"no kestrel.ini while another runs", true, true, "Cannot load initialization file !"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        ResetDataFolder();
        if (row.RemoveConfiguration) fs::remove(DataDir() / "kestrel.ini");
        int error = 0;
        std::unique_ptr<SingleInstance> other;
        // The test itself holds the lock, which makes the wizard find another instance. The
        // pointer lives for one pass, so the lock does not reach into the next row.
        if (row.HoldLock) other = SingleInstance::Acquire(RuntimeFolder() + "GUIDRA.lock", error);
        const int code = RunGuidra({"-i"}, [&](TFormWizard* form) {
            EXPECT_EQ(Message(form), QString::fromLatin1(row.Message));
            EXPECT_EQ(LabelText(form, "LabelCloseMain"), QStringLiteral("Close"));
            EXPECT_FALSE(Shown(form, "ImageAbortMain"));
            Click(form, "ImageCloseMain");
        });
        EXPECT_EQ(code, 0);
    }
}

// Compares the data folder before and after each run as well, which shows that exit code 1 means a
// change was found and not that it was saved.
TEST(WizardStartTest, ExitCodeTellsWhetherTheLastFinishFoundAChange) {
    Sandbox();
    struct Row {
        const char* Name;
        const char* Fixture;
        std::function<void(TFormWizard*)> Script;
        int ExitCode;
    };
    const auto walkToFinish = [](TFormWizard* f) {
        Click(f, "ImageNextPage1");
        Click(f, "ImageNextPage2");
        Click(f, "ImageNextPage3");
        Click(f, "ImageNextPage4");
    };
    const Row rows[] = {
        {"cancel, confirm", "no_device.ini",
         [](TFormWizard* f) {
             // Leaving from page 1 asks with text 60, without a Cancel button. Confirming closes
             // the wizard before any Finish, hence 0.
             Click(f, "ImageCancelPage1");
             EXPECT_EQ(Message(f), Slot(60));
             EXPECT_FALSE(Shown(f, "ImageCancelMain"));
             Click(f, "ImageConfirmMain");
         },
         0},
        {"a stored device walked through unchanged: Finish closes at once", "com12.ini",
         walkToFinish, 0},
        {"changed, then Abort on the save question", "no_device.ini",
         [&](TFormWizard* f) {
             // Goes back to page 1 after choosing the model, so the full walk also shows that the
             // choice outlives a step back.
             Click(f, "ImageNextPage1");
             Choose(f, "ComboBoxPRTKCode", QStringLiteral("KAVOR11201XX"));
             Click(f, "ImageBackPage2");
             walkToFinish(f);
             EXPECT_EQ(Message(f), Slot(45));
             EXPECT_TRUE(Shown(f, "ImageCancelMain"));
             EXPECT_TRUE(Shown(f, "ImageConfirmMain"));
             // Abort on the save question closes the wizard without saving, but the change found
             // by Finish still stands, hence 1.
             Click(f, "ImageAbortMain");
         },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        ResetDataFolder(row.Fixture);
        const FileSet before = ReadDataFolder();
        EXPECT_EQ(RunGuidra({"-i"}, row.Script), row.ExitCode);
        EXPECT_EQ(ReadDataFolder(), before) << "nothing saved";
    }
}
