/*
 * Runs the start step against a prepared data folder and checks the window built on its result.
 * The start tests follow one order: PrepareStart, then StartVmtether, then the form, because the
 * form's constructor reads the global StartState that the start left behind. The failure tests
 * share ExpectStartFailure, which needs that state to be a failed one.
 */
#include "vmtether/tests/window/window_rig.h"

#include "gui/gui_texts.h"

namespace {

TEST(VmtetherStart, OnlyDashDExactlyTurnsOnDebugging) {
    struct Case {
        std::vector<std::string> args;
        bool debug;
    } cases[] = {
        {{"-d"}, true},      {{"x", "-d", "y"}, true}, {{"-D"}, false}, {{"/d"}, false},
        {{"-debug"}, false}, {{"-d "}, false},         {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseHyperVOptions(c.args).Debug, c.debug);
}

// The start's outcome as the window shows it: the message and only the Close button.
void ExpectStartFailure(const char* message) {
    TFormConfigHyperV form;
    form.show();
    EXPECT_EQ(PanelText(&form), message);
    EXPECT_TRUE(PanelShows(&form, "ImageCloseMain"));
    for (const char* hidden : {"ImageConfirmMain", "ImageAbortMain", "ImageCancelMain"})
        EXPECT_FALSE(PanelShows(&form, hidden)) << hidden;
    Click(&form, "ImageCloseMain");
    EXPECT_FALSE(form.isVisible());
}

TEST(VmtetherStart, ASecondInstanceShowsTheLockMessageAndWritesNothing) {
    PrepareStart();
    // Stays in scope to the end of the test, so the second start runs while the first still holds
    // its place.
    auto first = StartVmtether({});
    ASSERT_TRUE(first);
    ASSERT_EQ(StartState, START_OK);
    auto second = StartVmtether({});
    EXPECT_FALSE(second);
    EXPECT_EQ(StartState, START_ALREADY_RUNNING);
    // Cleared just before the window opens, so the checks below can only find files that the
    // failed window wrote.
    std::filesystem::remove(ShutdownFilePath());
    std::filesystem::remove(SettingsFilePath());
    ExpectStartFailure("CONFIGHYPERV already run");
    EXPECT_FALSE(std::filesystem::exists(ShutdownFilePath()));
    EXPECT_FALSE(std::filesystem::exists(SettingsFilePath()));
}

TEST(VmtetherStart, NoConfigurationWinsOverTheLockMessage) {
    PrepareStart(false);
    auto first = StartVmtether({});
    auto second = StartVmtether({});
    EXPECT_EQ(StartState, START_NO_CONFIGURATION);
    ExpectStartFailure("Cannot load initialization file !");
    // Puts kestrel.ini back, since later tests in this process use the same data folder.
    PrepareStart();
}

TEST(VmtetherStart, AGoodStartLoadsTheConfiguratorsTexts) {
    PrepareStart();
    auto lock = StartVmtether({});
    ASSERT_EQ(StartState, START_OK);
    TFormConfigHyperV form;
    EXPECT_EQ(Child<QLabel>(&form, "LabelServerList")->text(), UiText(550));
    EXPECT_EQ(Child<QLabel>(&form, "LabelVersion")->text(), "Version 1.4.0");
    EXPECT_EQ(Child<QLineEdit>(&form, "EditLoopCounter")->text(), "3");
    EXPECT_EQ(Child<QLineEdit>(&form, "EditSleepDelay")->text(), "15");
    EXPECT_TRUE(Child<QCheckBox>(&form, "SwitchTestScript")->isChecked());
    EXPECT_EQ(form.size(), QSize(800, 714));
    // The constructor asks for a title and a minimise button only.
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Child<QLineEdit>(&form, "EditPassword")->maxLength(), 49);
    EXPECT_EQ(Child<QLineEdit>(&form, "EditServerName")->maxLength(), 99);
}

} // namespace
