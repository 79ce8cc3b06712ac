/*
 * Drives the wizard through scripted clicks up to Finish, the save and the agent's restart, then
 * reads the written files back. Each test resets the data folder, hands a script to RunGuidra and
 * checks the exit code, which is 1 once Finish has found a change. The restart is observed through
 * a file that a small shell script writes when it is called as the elevation program. The
 * existence of that file is the signal, so it has to be gone before a run that waits for it.
 */
#include "wizard_rig.h"

#include "common/agent_restart.h"
#include "common/connection_kinds.h"
#include "common/folders.h"
#include "common/snmp_registration.h"
#include "configui/save_road.h"

#include <QRadioButton>
#include <cstring>
#include <fstream>

using namespace wizard_test;
using agent_test::WaitUntil;

namespace {

// Stands in for pkexec: records its arguments, one a line.
fs::path Recorded() {
    return Sandbox().root / "elevate.argv";
}
// Writes to a .part file and renames it, so a test that waits for the record to exist cannot read
// a half-written one.
std::string WriteRecorder() {
    const fs::path script = Sandbox().root / "elevate";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << Recorded().string()
                          << ".part' && mv '" << Recorded().string() << ".part' '"
                          << Recorded().string() << "'\n";
    // The script is started as a program, so it needs the execute bit.
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

// The sections of an ini text by name, each with its lines.
std::map<std::string, std::string> Sections(const std::string& text) {
    // Lines ahead of the first header are kept under the empty name, and a header line belongs to
    // its own section's text. A section that occurs twice is joined under one key.
    std::map<std::string, std::string> sections;
    std::string name;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline still counts; otherwise end is moved past the newline, so
        // line endings take part in comparisons.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        // For "[UPS_00]" the bracket is found at 7, so 6 characters from position 1 give UPS_00.
        if (line.starts_with("[")) name = line.substr(1, line.find(']') - 1);
        sections[name] += line;
        at = end;
    }
    return sections;
}

// Bounded by size, because a text that fills its whole array may have no terminating zero.
std::string Field(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

// Needs the form on its first page. The fourth click is Finish, which either closes the wizard or
// asks whether to save.
void WalkToFinish(TFormWizard* f) {
    Click(f, "ImageNextPage1");
    Click(f, "ImageNextPage2");
    Click(f, "ImageNextPage3");
    Click(f, "ImageNextPage4");
}

// Expects the save question (text 45) on screen and no record of an earlier restart. Confirming
// saves and leads to the restart question (text 48), where the shield takes the place of the
// Confirm button. A failed ASSERT leaves only this helper, not the calling script.
void ConfirmSaveAndShield(TFormWizard* f) {
    ASSERT_EQ(Message(f), Slot(45));
    Click(f, "ImageConfirmMain");
    ASSERT_EQ(Message(f), Slot(48));
    EXPECT_FALSE(Shown(f, "ImageConfirmMain"));
    EXPECT_FALSE(Shown(f, "ImageCancelMain"));
    EXPECT_TRUE(Shown(f, "ImageAbortMain"));
    ASSERT_TRUE(Shown(f, "RectangleShield"));
    EXPECT_FALSE(fs::exists(Recorded())) << "no restart before it is confirmed";
    Click(f, "ButtonShield");
    // The recorder runs as a process of its own, so its file appears some time after the click.
    EXPECT_TRUE(WaitUntil([] { return fs::exists(Recorded()); }));
}

// Gives each test a fresh recorder and no leftovers of an earlier one: neither the restart record
// nor the SNMP fragment.
class WizardSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Sandbox();
        fs::remove(Recorded());
        std::error_code ec;
        // The error code overload keeps a failed removal from throwing out of SetUp.
        fs::remove(SnmpFragmentPath(), ec);
        SetElevationProgram(WriteRecorder());
    }
    // The elevation program is a program-wide setting, so it is put back for the tests that
    // follow.
    void TearDown() override { SetElevationProgram("pkexec"); }
};

} // namespace

// Runs the same walk with SNMP off and on. Both must give the same kestrel.ini apart from the
// switch itself, and the SNMP fragment must exist only in the second case.
TEST_F(WizardSaveTest, AFirstConfigurationInFourPagesRestartsTheAgent) {
    for (const bool snmp : {false, true}) {
        SCOPED_TRACE(snmp ? "SNMP on" : "SNMP off");
        ResetDataFolder();
        // SetUp runs once per test, not per pass, so the first pass's record has to be removed
        // here.
        fs::remove(Recorded());
        if (snmp) {
            std::string ini = ReadFile(DataDir() / "kestrel.ini");
            ini.replace(ini.find("SNMP=0"), 6, "SNMP=1");
            // Binary mode keeps the file's line endings as they were read.
            std::ofstream(DataDir() / "kestrel.ini", std::ios::binary) << ini;
        }
        const int code = RunGuidra({"-i"}, [](TFormWizard* f) {
            Choose(f, "ComboBoxPRTKCode", QStringLiteral("KAVOR11201XX"));
            WalkToFinish(f);
            ConfirmSaveAndShield(f);
        });
        EXPECT_EQ(code, 1);
        std::string saved = ReadFile(DataDir() / "kestrel.ini");
        // Turns the switch back, so that one golden file serves both passes.
        if (snmp) saved.replace(saved.find("SNMP=1"), 6, "SNMP=0");
        EXPECT_EQ(saved, ReadFile(TestFolder() / "golden/first_device.ini"));
        // Setting WIZARD_WRITE_GOLDEN replaces the golden file after the comparison above. The
        // pass with SNMP off therefore still reports a difference from the old file, while the
        // following pass already compares with the new one.
        if (std::getenv("WIZARD_WRITE_GOLDEN") && !snmp)
            fs::copy_file(DataDir() / "kestrel.ini", TestFolder() / "golden/first_device.ini",
                          fs::copy_options::overwrite_existing);
        EXPECT_EQ(fs::exists(SnmpFragmentPath()), snmp);
        // The recorder writes one argument a line, so this checks for exactly two: the program's
        // path and -restart.
        EXPECT_EQ(ReadFile(Recorded()), ProgramFolder() + "wardsvc\n-restart\n");
    }
}

// Abort on the restart question comes after the save, so the new device must be in the file
// although no restart was requested. The exit code stays 1, as it tells of the change Finish found
// and not of the restart.
TEST_F(WizardSaveTest, AbortingTheRestartKeepsTheSaveAndEndsOnText49) {
    ResetDataFolder();
    const int code = RunGuidra({"-i"}, [](TFormWizard* f) {
        Choose(f, "ComboBoxPRTKCode", QStringLiteral("KELTA12401XX"));
        WalkToFinish(f);
        Click(f, "ImageConfirmMain");
        Click(f, "ImageAbortMain");
        EXPECT_EQ(Message(f), Slot(49));
        EXPECT_FALSE(Shown(f, "RectangleShield"));
        // With text 49 the wizard is in its final message state, where Close ends it instead of
        // returning to a page.
        Click(f, "ImageCloseMain");
    });
    EXPECT_EQ(code, 1);
    EXPECT_NE(ReadFile(DataDir() / "kestrel.ini").find("Type=\"KELTA12401XX\""), std::string::npos);
    EXPECT_FALSE(fs::exists(Recorded()));
}

// Saves once without edits to get a baseline, then compares the wizard's own save with it.
// Differences that merely come from rewriting the files thus do not count.
TEST_F(WizardSaveTest, EverythingButTheFirstDeviceIsSavedAsItWas) {
    ResetDataFolder();
    // What the writer makes of the files as they are: the wizard must add nothing else.
    GuidraStart({"-i"});
    // The save works from the edited copy, so INICopy must first equal the loaded INI.
    std::memcpy(&INICopy, &INI, sizeof INI);
    SaveEditedConfiguration();
    GuidraEnd();
    const FileSet before = ReadDataFolder();
    // Makes sure the baseline holds a section besides the device's, or the comparison would prove
    // little.
    ASSERT_NE(before.at("kestrel.ini").find("[Schedule_01]"), std::string::npos);
    const int code = RunGuidra({"-i"}, [](TFormWizard* f) {
        Choose(f, "ComboBoxPRTKCode", QStringLiteral("KAVOR19601XX"));
        WalkToFinish(f);
        ConfirmSaveAndShield(f);
    });
    EXPECT_EQ(code, 1);
    const FileSet after = ReadDataFolder();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, text] : before) {
        SCOPED_TRACE(name);
        if (name != "kestrel.ini") {
            EXPECT_EQ(after.at(name), text);
            continue;
        }
        auto was = Sections(text);
        auto now = Sections(after.at(name));
        EXPECT_EQ(was.count("UPS_00"), 0u);
        // Indexing adds an empty entry when the section is missing, so that case fails here and
        // not with an exception.
        EXPECT_NE(now["UPS_00"].find("Type=\"KAVOR19601XX\""), std::string::npos);
        // With the new section taken out, the rest must match the baseline line for line.
        now.erase("UPS_00");
        EXPECT_EQ(now, was);
    }
}

// Covers both branches of WriteUpsDevice. Rows left remote must keep the loaded values, such as
// Device 3 and Password 1234 in remote.ini; rows switched to COM3 must lose them, ending with
// Connection CONN_SERIAL, Device 0 and Password 0.
TEST_F(WizardSaveTest, AnUnchangedConnectionKeepsItsFieldsAndAChangedOneIsRewritten) {
    struct Row {
        const char* Fixture;
        bool ToLocal;
        WORD Connection, Device, Password;
        BYTE HaveSensor;
        const char *Port, *IPAddress, *GetCommunity;
    };
    const Row rows[] = {
        {"remote.ini", false, CONN_TCPIP, 3, 1234, 0, "33000", "192.168.1.20", "public"},
        {"snmp.ini", false, CONN_TCPIP4, 2, 0, 1, "192.168.1.50", "127.0.0.1", "public"},
        {"remote.ini", true, CONN_SERIAL, 0, 0, 0, "COM3", "", ""},
        {"snmp.ini", true, CONN_SERIAL, 0, 0, 0, "COM3", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.Fixture) + (row.ToLocal ? " changed to local" : ""));
        ResetDataFolder(row.Fixture);
        fs::remove(Recorded());
        const int code = RunGuidra({"-i"}, [&](TFormWizard* f) {
            Click(f, "ImageNextPage1");
            // The SNMP entry also opens as remote, since page 2 shows every connection but the
            // serial one that way.
            EXPECT_TRUE(Find<QRadioButton>(f, "RadioButtonRemote")->isChecked());
            if (row.ToLocal) {
                Find<QRadioButton>(f, "RadioButtonLocal")->setChecked(true);
                Choose(f, "ComboBoxSerialPort", QStringLiteral("COM3"));
            }
            // A new name, so that Finish finds a change either way.
            Type(f, "EditUPSName", QStringLiteral("Renamed"));
            Click(f, "ImageNextPage2");
            Click(f, "ImageNextPage3");
            Click(f, "ImageNextPage4");
            ConfirmSaveAndShield(f);
        });
        EXPECT_EQ(code, 1);
        // Loads the saved files again, so the checks see what a later start would read and not
        // what the last run left in memory.
        GuidraStart({"-i"});
        const INI_UPS& ups = INI.UPS[0];
        EXPECT_EQ(Field(ups.Name, sizeof ups.Name), "Renamed");
        EXPECT_EQ(ups.Connection, row.Connection);
        EXPECT_EQ(ups.Device, row.Device);
        EXPECT_EQ(ups.Password, row.Password);
        EXPECT_EQ(ups.HaveSensor, row.HaveSensor);
        EXPECT_EQ(Field(ups.Port, sizeof ups.Port), row.Port);
        EXPECT_EQ(Field(ups.IPAddress, sizeof ups.IPAddress), row.IPAddress);
        EXPECT_EQ(Field(ups.SNMPGetComm, sizeof ups.SNMPGetComm), row.GetCommunity);
        GuidraEnd();
    }
}

// An older password must not survive a save in its old form: the stored text has to disappear and
// a value beginning with 01 take its place.
TEST_F(WizardSaveTest, AnSmtpPasswordInTheOlderFormIsSavedProtected) {
    ResetDataFolder();
    std::string ini = ReadFile(DataDir() / "kestrel.ini");
    // "mail" in the older form: each byte plus its position.
    ini.replace(ini.find("Password=\"\""), 11, "Password=\"mbkl\"");
    std::ofstream(DataDir() / "kestrel.ini", std::ios::binary) << ini;
    const int code = RunGuidra({"-i"}, [](TFormWizard* f) {
        Choose(f, "ComboBoxPRTKCode", QStringLiteral("KAVOR11201XX"));
        WalkToFinish(f);
        ConfirmSaveAndShield(f);
    });
    EXPECT_EQ(code, 1);
    const std::string saved = ReadFile(DataDir() / "kestrel.ini");
    EXPECT_EQ(saved.find("mbkl"), std::string::npos);
    EXPECT_NE(saved.find("Password=\"01"), std::string::npos);
}

// A failed language switch only shows text 59. Close then returns to the page, because the start
// succeeded and the message state is not final, so the walk can go on to a normal save.
TEST_F(WizardSaveTest, AMissingLanguageFileLeavesTheSavedLanguageAsLoaded) {
    ResetDataFolder();
    const int code = RunGuidra({"-i"}, [](TFormWizard* f) {
        Click(f, "ImageRussia");
        EXPECT_EQ(Message(f), Slot(59));
        Click(f, "ImageCloseMain");
        Choose(f, "ComboBoxPRTKCode", QStringLiteral("KAVOR11201XX"));
        WalkToFinish(f);
        ConfirmSaveAndShield(f);
    });
    EXPECT_EQ(code, 1);
    // The line ends on both sides tie the match to the whole line, so neither a longer key nor a
    // longer number passes.
    EXPECT_NE(ReadFile(DataDir() / "kestrel.ini").find("\r\nLanguage=0\r\n"), std::string::npos);
}

// The stored device is walked through unchanged, so the language alone makes INICopy differ from
// INI.
TEST_F(WizardSaveTest, FinishAfterOnlyChangingTheLanguageAsksToSave) {
    ResetDataFolder("com12.ini");
    const int code = RunGuidra({"-i"}, [](TFormWizard* f) {
        Click(f, "ImageItaly");
        WalkToFinish(f);
        EXPECT_EQ(Message(f), Slot(45));
        Click(f, "ImageCancelMain");
        // Cancel drops the question but neither the page nor the edits. Pages count from 0, so 3
        // is the fourth, and a second Finish asks again.
        EXPECT_EQ(f->FacingPage(), 3);
        Click(f, "ImageNextPage4");
        ConfirmSaveAndShield(f);
    });
    EXPECT_EQ(code, 1);
    EXPECT_NE(ReadFile(DataDir() / "kestrel.ini").find("\r\nLanguage=1\r\n"), std::string::npos);
}
