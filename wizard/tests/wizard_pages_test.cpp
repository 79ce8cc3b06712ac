/*
 * Tests what the pages show and how their controls act on each other: the defaults, a stored
 * device, models without shutdown, the switches, the connection choice, languages, tooltips and
 * the way to the editor. Most tests open the form through the fixture without a message loop and
 * read the controls by object name; the editor test runs the whole program instead. Expected texts
 * come from Slot, which reads the text table in force at that moment, so they follow a language
 * change.
 */
#include "wizard_rig.h"

#include "common/folders.h"
#include "gui/tooltip.h"
#include "gui/widget_hint.h"
#include "gui/window_grab.h"

#include <QGraphicsEffect>
#include <QGroupBox>
#include <QRadioButton>
#include <fstream>

using namespace wizard_test;

namespace {

bool Checked(QWidget* f, const char* name) {
    return Find<QCheckBox>(f, name)->isChecked();
}
bool Enabled(QWidget* f, const char* name) {
    return Find<QWidget>(f, name)->isEnabled();
}
QString EditText(QWidget* f, const char* name) {
    return Find<QLineEdit>(f, name)->text();
}
QString ComboText(QWidget* f, const char* name) {
    return Find<QComboBox>(f, name)->currentText();
}
// Returns the number of the glowing flag, or -1 when none glows, and fails the test if a second
// one does.
int Lit(QWidget* f) {
    int lit = -1;
    for (int n = 0; n < LANGUAGES; ++n)
        if (f->findChild<QGraphicsEffect*>(QStringLiteral("GlowEffect") + FlagName(n))
                ->isEnabled()) {
            EXPECT_EQ(lit, -1) << "two flags glow";
            lit = n;
        }
    return lit;
}

} // namespace

TEST_F(WizardTest, WithoutADeviceThePagesShowTheFirstDeviceToMake) {
    TFormWizard* f = Start();
    EXPECT_EQ(f->FacingPage(), 0);
    EXPECT_EQ(f->size(), QSize(800, 600));
    EXPECT_EQ(Lit(f), 0);
    EXPECT_EQ(EditText(f, "EditUPSName"), QStringLiteral("UPS 01"));
    QComboBox* models = Find<QComboBox>(f, "ComboBoxPRTKCode");
    // Asserted, not just expected, because the item texts below mean nothing if the list has
    // another length.
    ASSERT_EQ(models->count(), 6);
    EXPECT_EQ(models->itemText(0), QStringLiteral("KAVOR11201XX"));
    EXPECT_EQ(models->itemText(5), QStringLiteral("KELTA12401XX"));
    // No model is chosen in advance, so the device page refuses to be left until the user picks
    // one.
    EXPECT_EQ(models->currentIndex(), -1);
    EXPECT_TRUE(Find<QRadioButton>(f, "RadioButtonLocal")->isChecked());
    EXPECT_EQ(ComboText(f, "ComboBoxSerialPort"), QStringLiteral("USB"));
    EXPECT_EQ(Find<QComboBox>(f, "ComboBoxSerialPort")->count(), 10);
    EXPECT_FALSE(Enabled(f, "EditIPAddress"));
    EXPECT_TRUE(Checked(f, "SwitchShutdownAfterAcFail"));
    EXPECT_EQ(EditText(f, "EditShutdownAfterAcFail"), QStringLiteral("5"));
    EXPECT_FALSE(Checked(f, "SwitchShutdownAutonomy"));
    EXPECT_EQ(EditText(f, "EditShutdownAutonomy"), QString());
    EXPECT_FALSE(Checked(f, "SwitchUPSShutdown"));
    EXPECT_FALSE(Enabled(f, "ImageBackPage1"));
    EXPECT_FALSE(Enabled(f, "ImageConfexPage2"));
    EXPECT_EQ(LabelText(f, "LabelTitle"), QStringLiteral("KESTREL ") + Slot(0));
    EXPECT_EQ(LabelText(f, "Label2Page1"), Slot(2) + QStringLiteral(" KESTREL ") + Slot(61));
    // Compares only the first 16 characters, 13 for "Version 6.3.0" and 3 for the dash with its
    // spaces; the rest of the footer is left open.
    EXPECT_EQ(LabelText(f, "LabelFooterPage3").left(16), QStringLiteral("Version 6.3.0 - "));
}

TEST_F(WizardTest, AStoredDeviceOnAnUnlistedPortShowsItInTheFreeEdit) {
    // Replaces the data folder that SetUp made. It has to come before Start, which loads the
    // configuration.
    ResetDataFolder("com12.ini");
    TFormWizard* f = Start();
    EXPECT_EQ(EditText(f, "EditUPSName"), QStringLiteral("Serial UPS"));
    EXPECT_EQ(ComboText(f, "ComboBoxPRTKCode"), QStringLiteral("KAVOR11201XX"));
    EXPECT_EQ(ComboText(f, "ComboBoxSerialPort"), QStringLiteral("OTHER..."));
    // isHidden asks for the edit's own state. isVisible would also depend on its parents, and the
    // form still faces the first page here.
    EXPECT_FALSE(Find<QLineEdit>(f, "EditSerialPort")->isHidden());
    EXPECT_EQ(EditText(f, "EditSerialPort"), QStringLiteral("COM12"));
    // The stored switches and delays.
    EXPECT_TRUE(Checked(f, "SwitchShutdownAutonomy"));
    EXPECT_EQ(EditText(f, "EditShutdownAutonomy"), QStringLiteral("7"));
    EXPECT_EQ(EditText(f, "EditUPSShutdownDelay"), QStringLiteral("120"));
    // A listed port hides the free edit again.
    Choose(f, "ComboBoxSerialPort", QStringLiteral("COM2"));
    EXPECT_TRUE(Find<QLineEdit>(f, "EditSerialPort")->isHidden());
}

TEST_F(WizardTest, ModelsOtherThanUpsUnitsTakeNoShutdown) {
    TFormWizard* f = Start();
    for (const char* model : {"KAVOR31201XX", "KAVOR51201XX"}) {
        SCOPED_TRACE(model);
        // Choosing this model in between matters on the second pass: the pass before left all
        // three switches off and disabled, so the check below proves that a UPS model brings the
        // shutdown after mains failure back.
        Choose(f, "ComboBoxPRTKCode", QStringLiteral("MORVA19601XX"));
        EXPECT_TRUE(Checked(f, "SwitchShutdownAfterAcFail"));
        Choose(f, "ComboBoxPRTKCode", QString::fromLatin1(model));
        for (const char* name :
             {"SwitchShutdownAfterAcFail", "SwitchShutdownAutonomy", "SwitchUPSShutdown"}) {
            EXPECT_FALSE(Checked(f, name)) << name;
            EXPECT_FALSE(Enabled(f, name)) << name;
        }
        EXPECT_EQ(EditText(f, "EditShutdownAfterAcFail"), QString());
    }
}

// Follows the UPS delay through its switches. With both system switches off, the UPS switch stays
// checked but is disabled, and its edit is emptied. The page check still goes by the checked
// switch, finds no delay and refuses with slot 42 in both directions until a system switch is on
// and a delay is typed.
TEST_F(WizardTest, WithoutSystemShutdownTheUpsSwitchKeepsItsStateButNotItsDelay) {
    TFormWizard* f = StartOnPage(3);
    Switch(f, "SwitchUPSShutdown", true);
    EXPECT_EQ(EditText(f, "EditUPSShutdownDelay"), QStringLiteral("0")); // the stored one
    Type(f, "EditUPSShutdownDelay", QStringLiteral("30"));
    Switch(f, "SwitchShutdownAfterAcFail", false);
    EXPECT_TRUE(Checked(f, "SwitchUPSShutdown"));
    EXPECT_FALSE(Enabled(f, "SwitchUPSShutdown"));
    EXPECT_FALSE(Enabled(f, "GroupBoxUPSShutdown"));
    EXPECT_EQ(EditText(f, "EditUPSShutdownDelay"), QString());
    for (const char* image : {"ImageNextPage3", "ImageBackPage3"}) {
        Click(f, image);
        EXPECT_EQ(Message(f), Slot(42));
        EXPECT_EQ(f->FacingPage(), 2);
        Click(f, "ImageCloseMain");
    }
    // The autonomy switch brings the group back.
    Switch(f, "SwitchShutdownAutonomy", true);
    EXPECT_TRUE(Enabled(f, "SwitchUPSShutdown"));
    EXPECT_TRUE(Enabled(f, "EditUPSShutdownDelay"));
    // A typed delay stays while the other switches change.
    Type(f, "EditUPSShutdownDelay", QStringLiteral("45"));
    // Filling the edit again from the stored value would replace the typed 45 with 0.
    Switch(f, "SwitchShutdownAfterAcFail", true);
    EXPECT_EQ(EditText(f, "EditUPSShutdownDelay"), QStringLiteral("45"));
}

TEST_F(WizardTest, TheRemoteChoiceEmptiesThePortAndLocalPicksUsb) {
    TFormWizard* f = Start();
    Find<QRadioButton>(f, "RadioButtonRemote")->setChecked(true);
    EXPECT_FALSE(Enabled(f, "ComboBoxSerialPort"));
    // An index of -1 means no port is selected, not even the USB shown before.
    EXPECT_EQ(Find<QComboBox>(f, "ComboBoxSerialPort")->currentIndex(), -1);
    EXPECT_TRUE(Enabled(f, "EditIPAddress"));
    Type(f, "EditIPAddress", QStringLiteral("10.0.0.2"));
    // Going back to local starts afresh: USB is selected and the typed address is gone, not kept
    // for a later switch to remote.
    Find<QRadioButton>(f, "RadioButtonLocal")->setChecked(true);
    EXPECT_EQ(ComboText(f, "ComboBoxSerialPort"), QStringLiteral("USB"));
    EXPECT_EQ(EditText(f, "EditIPAddress"), QString());
    EXPECT_FALSE(Enabled(f, "EditIPAddress"));
}

TEST_F(WizardTest, AFlagSwitchesTheTextsAndAMissingFileKeepsTheLanguage) {
    TFormWizard* f = Start();
    Click(f, "ImageItaly"); // the test language file beside the program
    EXPECT_EQ(INICopy.System.Language, 1);
    EXPECT_EQ(Lit(f), 1);
    EXPECT_EQ(LabelText(f, "Label1Page1"), QStringLiteral("Benvenuti!"));
    Click(f, "ImagePoland"); // no such file
    // Slot reads the texts after the failed load, so this also requires the message to appear in
    // the language still in force.
    EXPECT_EQ(Message(f), Slot(59));
    EXPECT_EQ(Lit(f), 1);
    EXPECT_EQ(INICopy.System.Language, 1) << "the language in force stays chosen";
    EXPECT_EQ(LabelText(f, "Label1Page1"), QStringLiteral("Benvenuti!"));
    Click(f, "ImageCloseMain");
    EXPECT_EQ(f->FacingPage(), 0);
}

TEST_F(WizardTest, TooltipsExistOnlyWhenSwitchedOn) {
    TFormWizard* f = Start();
    EXPECT_EQ(f->FormTooltip, nullptr);
    Click(f, "ImageItaly");
    EXPECT_EQ(f->FormTooltip, nullptr);
    // Ends the first run by hand, in the order TearDown uses: the form goes first, then the lock
    // and texts. The second Start can then take the lock, and TearDown ends that run.
    form.reset();
    GuidraEnd();
    ResetDataFolder();
    std::string ini = ReadFile(DataDir() / "kestrel.ini");
    // "Tooltip=0" is 9 characters long, the count replaced here. If the fixture lacked that entry,
    // find would return npos and replace would throw, failing the test.
    ini.replace(ini.find("Tooltip=0"), 9, "Tooltip=1");
    std::ofstream(DataDir() / "kestrel.ini", std::ios::binary) << ini;
    f = Start();
    ASSERT_NE(f->FormTooltip, nullptr);
    EXPECT_EQ(WidgetHint(Find<QWidget>(f, "ImageNextPage4")), Slot(62));
    EXPECT_EQ(WidgetHint(Find<QWidget>(f, "ImageConfexPage1")), Slot(66));
}

TEST_F(WizardTest, TheConfexImageStartsTheEditorAndClosesWithoutSaving) {
    // A stand-in editor beside the test program records that it ran.
    const fs::path marker = Sandbox().root / "confex.ran";
    const fs::path standIn = fs::path(ProgramFolder()) / "confex";
    std::ofstream(standIn) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    fs::permissions(standIn, fs::perms::owner_all);
    // A marker left by an earlier run would make the test pass without the editor starting.
    fs::remove(marker);
    // The contents of every .ini file, compared again after the run, show that nothing was saved
    // on the way to the editor.
    const FileSet before = ReadDataFolder();
    const int code = RunGuidra({"-i"}, [](TFormWizard* f) {
        Click(f, "ImageNextPage1");
        Choose(f, "ComboBoxPRTKCode", QStringLiteral("KAVOR11201XX"));
        Click(f, "ImageNextPage2");
        Click(f, "ImageNextPage3");
        Click(f, "ImageConfexPage4");
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(agent_test::WaitUntil([&] { return fs::exists(marker); }));
    EXPECT_EQ(ReadDataFolder(), before);
    fs::remove(standIn);
}

// The four pages and the save question as a user sees them, written with the test output.
TEST_F(WizardTest, EachPageIsGrabbed) {
    TFormWizard* f = Start();
    // Without a model the second page would refuse to turn, and the loop below would stop at its
    // page assertion.
    Choose(f, "ComboBoxPRTKCode", QStringLiteral("KAVOR11201XX"));
    const fs::path folder = fs::path(KESTREL_BINARY_DIR) / "wizard/screens";
    fs::create_directories(folder);
    for (int page = 1; page <= 4; ++page) {
        const QString file = QString::fromStdString(
            (folder / ("guidra_page" + std::to_string(page) + ".png")).string());
        ASSERT_EQ(f->FacingPage(), page - 1);
        EXPECT_TRUE(SaveGrab(f, file)) << file.toStdString();
        // The temporary byte array lives until Click returns, so the pointer stays valid. Page 4
        // is left out because its Next image opens the save question instead of turning; that
        // click follows the loop.
        if (page < 4) Click(f, QStringLiteral("ImageNextPage%1").arg(page).toLatin1().constData());
    }
    Click(f, "ImageNextPage4");
    ASSERT_EQ(Message(f), Slot(45));
    EXPECT_TRUE(SaveGrab(f, QString::fromStdString((folder / "guidra_finish.png").string())));
}
