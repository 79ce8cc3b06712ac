/*
 * Checks the info page by setting its switches and edits, leaving with ImageReturnInfo and
 * comparing INICopy, the working copy, with INI as it was loaded. Return either stores everything
 * and goes to the main page, or shows a message in LabelErrorInfo, stays on the page and stores
 * nothing. OpenInfo starts the form for each test, and for each case where a test loops. The
 * licence test looks at visibility alone.
 */
#include "editor_rig.h"

#include "common/language_texts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <cstring>

using namespace editor_test;

class InfoPageTest : public FormTest {
  protected:
    TFormSetup* OpenInfo() {
        TFormSetup* f = Start();
        Click(f, "ImageInfo");
        EXPECT_EQ(f->FacingPage(), PAGE_INFO);
        return f;
    }
    // Call this after setting SwitchDatalog, because switching the data log on can write its own
    // numbers into these edits.
    void SetEdits(TFormSetup* f, const char* rate, const char* minimum, const char* maximum) {
        Find<QLineEdit>(f, "EditLograte")->setText(rate);
        Find<QLineEdit>(f, "EditMinimumSize")->setText(minimum);
        Find<QLineEdit>(f, "EditMaximumSize")->setText(maximum);
    }
};

TEST_F(InfoPageTest, ChecksTheDataLogEditsBeforeStoring) {
    struct Case {
        bool DataLog;
        const char* Rate;
        const char* Minimum;
        const char* Maximum;
        int Slot;              // the refusal's text; -1 the conversion message, 0 stored
        const char* Converted; // the text in the conversion message
        WORD Stored[3];
    };
    // Each refused case has one wrong edit, so its message names the rule broken. With the log on,
    // the rate runs from 1 to 65535, the minimum is at least 1 and the maximum lies above the
    // minimum, so 3 and 3 is refused and 3 and 4 stored. An empty edit counts as 0. With the log
    // off these limits fall away, but a text that is no integer, or a rate such as 99999 that a
    // WORD cannot hold, is still refused.
    const Case cases[] = {
        {true, "0", "1", "5", 285, nullptr, {}},
        {true, "", "1", "5", 285, nullptr, {}},
        {true, "65536", "1", "5", 285, nullptr, {}},
        {true, "5", "0", "5", 286, nullptr, {}},
        {true, "5", "", "5", 286, nullptr, {}},
        {true, "5", "3", "3", 287, nullptr, {}},
        {true, "5", "3", "", 287, nullptr, {}},
        {true, "5", "3", "70000", 287, nullptr, {}},
        {true, "1.5", "1", "5", -1, "1.5", {}},
        {true, "5", "1", "5h", -1, "5h", {}},
        {true, "5", "3", "4", 0, nullptr, {5, 3, 4}},
        {true, "65535", "1", "65535", 0, nullptr, {65535, 1, 65535}},
        {false, "", "", "", 0, nullptr, {0, 0, 0}},
        {false, "0", "9", "2", 0, nullptr, {0, 9, 2}}, // unchecked while off
        {false, "99999", "1", "5", 285, nullptr, {}},
        {false, "5", "x", "5", -1, "x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.DataLog << " " << c.Rate << " " << c.Minimum << " " << c.Maximum);
        // The framework calls TearDown once, after the whole test. The loop ends the form of the
        // case before and resets the files itself, so that a stored case cannot colour the next
        // one.
        TearDown();
        ResetDataFolder();
        TFormSetup* f = OpenInfo();
        Find<QCheckBox>(f, "SwitchDatalog")->setChecked(c.DataLog);
        SetEdits(f, c.Rate, c.Minimum, c.Maximum);
        Click(f, "ImageReturnInfo");
        if (c.Slot != 0) {
            const QString message =
                c.Slot > 0 ? QString::fromUtf8(Text(c.Slot))
                           : QString("'%1' is not a valid integer value").arg(c.Converted);
            EXPECT_EQ(LabelText(f, "LabelErrorInfo"), message);
            EXPECT_EQ(f->FacingPage(), PAGE_INFO);
            // The whole structure is compared, so the switch counts too: in the cases that turn
            // the data log on, a refused number must keep DataLog at its loaded value as well.
            EXPECT_EQ(std::memcmp(&INI, &INICopy, sizeof INI), 0) << "nothing stored";
            Click(f, "ImageCloseInfo");
            EXPECT_FALSE(Shown(f, "LabelErrorInfo"));
            continue;
        }
        EXPECT_EQ(f->FacingPage(), PAGE_MAIN);
        EXPECT_EQ(INICopy.System.DataLog, c.DataLog ? 1 : 0);
        EXPECT_EQ(INICopy.System.DataLogRate, c.Stored[0]);
        EXPECT_EQ(INICopy.System.DataLogMin, c.Stored[1]);
        EXPECT_EQ(INICopy.System.DataLogMax, c.Stored[2]);
    }
}

TEST_F(InfoPageTest, SwitchingTheDataLogOnFillsTheEdits) {
    TFormSetup* f = OpenInfo();
    // The stored numbers even while the data log is off.
    EXPECT_EQ(Find<QLineEdit>(f, "EditLograte")->text(), "10");
    EXPECT_FALSE(Shown(f, "CalloutDataLog"));
    // Zeros in the working copy make the page fall back to its own numbers when the log is
    // switched on. They are 5, 1 and 5, which pass the checks made at Return.
    INICopy.System.DataLogRate = INICopy.System.DataLogMin = INICopy.System.DataLogMax = 0;
    Find<QCheckBox>(f, "SwitchDatalog")->setChecked(true);
    EXPECT_TRUE(Shown(f, "CalloutDataLog"));
    EXPECT_EQ(Find<QLineEdit>(f, "EditLograte")->text(), "5");
    EXPECT_EQ(Find<QLineEdit>(f, "EditMinimumSize")->text(), "1");
    EXPECT_EQ(Find<QLineEdit>(f, "EditMaximumSize")->text(), "5");
    Find<QCheckBox>(f, "SwitchDatalog")->setChecked(false);
    EXPECT_FALSE(Shown(f, "CalloutDataLog"));
    EXPECT_EQ(Find<QLineEdit>(f, "EditLograte")->text(), "5") << "the edits keep their texts";
}

TEST_F(InfoPageTest, AVisitChangesNothing) {
    // EventLog 2 is a value the switch stands for too.
    std::string ini = ReadFile(DataDir() / "kestrel.ini");
    // Old and new text are both 10 characters long. If the key were not found, replace would throw
    // and the test would fail rather than run on an unchanged file.
    ini.replace(ini.find("EventLog=1"), 10, "EventLog=2");
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the form starts.
    std::ofstream(DataDir() / "kestrel.ini", std::ios::binary) << ini;
    TFormSetup* f = OpenInfo();
    EXPECT_EQ(Find<QLineEdit>(f, "EditSoftwareVersion")->text(), "Version 6.3.0");
    EXPECT_EQ(Find<QLineEdit>(f, "EditLanguageVersion")->text(), "6.3.0 English");
    Click(f, "ImageReturnInfo");
    // A refused Return would leave INICopy unchanged too, so the page has to be left before the
    // comparison means anything.
    ASSERT_EQ(f->FacingPage(), PAGE_MAIN);
    // EventLog must still be 2; writing the switch back as plain 1 would change a setting the user
    // never touched.
    EXPECT_EQ(std::memcmp(&INI, &INICopy, sizeof INI), 0);
    // Switches store what they show.
    Click(f, "ImageInfo");
    Find<QCheckBox>(f, "SwitchTooltip")->setChecked(true);
    Find<QCheckBox>(f, "SwitchEventlog")->setChecked(false);
    Click(f, "ImageReturnInfo");
    EXPECT_EQ(INICopy.System.Tooltip, 1);
    EXPECT_EQ(INICopy.System.EventLog, 0);
}

TEST_F(InfoPageTest, TheLicenceTakesTheAboutGroupsPlace) {
    TFormSetup* f = OpenInfo();
    EXPECT_TRUE(Shown(f, "GroupBoxAbout"));
    Click(f, "ExpanderLicence");
    EXPECT_TRUE(Shown(f, "MemoLicence"));
    EXPECT_FALSE(Shown(f, "GroupBoxAbout"));
    // The expander toggles: the second click hides the licence and brings the about group back.
    Click(f, "ExpanderLicence");
    EXPECT_FALSE(Shown(f, "MemoLicence"));
    EXPECT_TRUE(Shown(f, "GroupBoxAbout"));
}
