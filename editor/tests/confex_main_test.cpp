/*
 * Checks how the editor starts and ends: its command line, the window's title, language mark or
 * error message, the refusal of a second editor, and the debug trace. ParseEditorOptions is tested
 * directly, the rest through RunConfex, whose callback works on the form and must close it by a
 * click. Starts that change nothing have to end with code 0 and leave the data folder as it was.
 */
#include "editor_rig.h"

#include "common/language_texts.h"
#include "editor/editor_options.h"
#include "editor/editor_state.h"
#include "platform/single_instance.h"

#include <QGraphicsEffect>
#include <sys/wait.h>

using namespace editor_test;

namespace {

// The order is that of the language numbers: entry 1, Italy, has to glow for "-l 1".
const char* const GlowNames[LANGUAGES] = {
    "GlowEffectEngland", "GlowEffectItaly",     "GlowEffectGermany", "GlowEffectFrance",
    "GlowEffectSpain",   "GlowEffectCatalunya", "GlowEffectChina",   "GlowEffectCorea",
    "GlowEffectRussia",  "GlowEffectPortugal",  "GlowEffectBrazil",  "GlowEffectPoland"};

// Holds confex.lock in another process until released.
class LockHolder {
  public:
    LockHolder() {
        // Two pipes join the processes: the child reports over the first whether it got the lock,
        // then waits on the second until it is let go.
        int ready[2], release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        child = ::fork();
        if (child == 0) {
            ::close(release[1]);
            int error = 0;
            auto lock = SingleInstance::Acquire(
                (Sandbox().RuntimeFolder() / "confex.lock").string(), error);
            char byte = lock ? 1 : 0;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);
            // Ends the child at once, without running the exit handlers and test teardown it
            // inherited from the parent by the fork.
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        EXPECT_EQ(byte, 1) << "the child took the lock";
        ::close(ready[0]);
        // The only write end still open. Nothing is ever written to it; closing it ends the
        // child's read.
        releaseFd = release[1];
    }
    // Waiting for the child after the close makes sure that the lock is free, and the process
    // reaped, when the destructor returns.
    ~LockHolder() {
        ::close(releaseFd);
        ::waitpid(child, nullptr, 0);
    }

  private:
    pid_t child = -1;
    int releaseFd = -1;
};

} // namespace

TEST(EditorOptionsTest, ReadsTheCommandLine) {
    struct Case {
        std::vector<std::string> Args;
        bool LanguageGiven;
        int Language;
        bool Debug;
        bool Skip;
    };
    // The highest language taken is 31, and 32 falls back to 0. Leading digits count, so "7x" is 7
    // and "x" is 0. Options are matched in lower case with a dash only, so the last row sets
    // nothing.
    const Case cases[] = {
        {{}, false, 0, false, false},
        {{"-l", "3"}, true, 3, false, false},
        {{"-l", "31"}, true, 31, false, false},
        {{"-l", "32"}, true, 0, false, false},
        {{"-l", "7x", "-d"}, true, 7, true, false},
        {{"-l", "x"}, true, 0, false, false},
        {{"-d", "-l"}, false, 0, true, false}, // nothing read past the arguments
        {{"-l", "-i"}, true, 0, false, true},  // the number is an option too
        {{"-D", "-I", "-L", "2", "/l"}, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        EditorOptions o = ParseEditorOptions(c.Args);
        EXPECT_EQ(o.LanguageGiven, c.LanguageGiven);
        EXPECT_EQ(o.Language, c.Language);
        EXPECT_EQ(o.Debug, c.Debug);
        EXPECT_EQ(o.SkipAdminCheck, c.Skip);
    }
}

TEST(ConfexMainTest, StartsOrShowsWhyNot) {
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        std::function<void()> Prepare;
        QString Message; // "" when the pages are filled
        QString Title;
        int Language; // -1: not loaded
    };
    const Case cases[] = {
        {"normal", {"-i"}, {}, "", "KESTREL Configuration", 0},
        {"language 1", {"-i", "-l", "1"}, {}, "", "KESTREL Configurazione", 1},
        {"language 40", {"-l", "40", "-i"}, {}, "", "KESTREL Configuration", 0},
        {"-l last", {"-i", "-l"}, {}, "", "KESTREL Configuration", 0},
        {"language 3 missing", {"-i", "-l", "3"}, {}, "Cannot load language strings file !", "", 3},
        {"no kestrel.ini",
         {"-i"},
         [] { fs::remove(DataDir() / "kestrel.ini"); },
         "Cannot load initialization file !",
         "",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetDataFolder();
        if (c.Prepare) c.Prepare();
        // Read after Prepare, so a file removed there belongs to the expected state.
        const FileSet before = ReadDataFolder();
        QString message, title;
        bool glows[LANGUAGES] = {};
        const int code = RunConfex(c.Args, [&](TFormSetup* form) {
            // The label may hold text while hidden, so only a visible one counts as a message.
            message = Shown(form, "LabelErrorMain") ? LabelText(form, "LabelErrorMain") : "";
            title = LabelText(form, "LabelTitle");
            for (int n = 0; n < LANGUAGES; ++n)
                glows[n] = Find<QGraphicsEffect>(form, GlowNames[n])->isEnabled();
            if (message.isEmpty())
                Click(form, "ImageSave"); // nothing changed: ends at once
            else
                Click(form, "ImageCloseMain");
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(message, c.Message);
        EXPECT_EQ(title, c.Title);
        // Without kestrel.ini no configuration is loaded, so there is no language to compare.
        if (c.Language >= 0) {
            EXPECT_EQ(INI.System.Language, c.Language);
            for (int n = 0; n < LANGUAGES; ++n)
                EXPECT_EQ(glows[n], c.Message.isEmpty() && n == c.Language) << n;
        }
        EXPECT_EQ(ReadDataFolder(), before) << "nothing is written";
    }
}

TEST(ConfexMainTest, SecondEditorShowsThatOneRuns) {
    ResetDataFolder();
    // Has to exist before the editor starts and lives to the end of the test, so the lock is held
    // through the whole run.
    LockHolder other;
    QString message;
    const int code = RunConfex({"-i"}, [&](TFormSetup* form) {
        message = LabelText(form, "LabelErrorMain");
        EXPECT_FALSE(Shown(form, "ImageConfirmMain"));
        Click(form, "ImageCloseMain");
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(message, "CONFEX already run");
    EXPECT_EQ(StartState, START_ALREADY_RUNNING);
}

TEST(ConfexMainTest, DebugRunTracesItsStartAndEnd) {
    ResetDataFolder();
    const int code = RunConfex({"-d", "-i"}, [](TFormSetup* form) { Click(form, "ImageSave"); });
    EXPECT_EQ(code, 0);
    const std::string log = ReadFile(DataDir() / "debugs.log");
    // Each search starts where the line before was found, so the lines must also appear in this
    // order.
    size_t at = 0;
    for (const char* line :
         {"\nAllocate console ...", "Debug screen\n\r", "\nLoad INI ...",
          "\nAlloc memory for texts ...", "\nLoad texts ...", "\nFree console ..."}) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << testing::PrintToString(line) << " in " << log;
    }
    // Without -d nothing more is written.
    RunConfex({"-i"}, [](TFormSetup* form) { Click(form, "ImageSave"); });
    // Comparing the whole log shows that the second run added nothing to it.
    EXPECT_EQ(ReadFile(DataDir() / "debugs.log"), log);
}
