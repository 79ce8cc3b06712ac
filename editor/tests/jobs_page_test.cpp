/*
 * Exercises the jobs page: choosing a device list and an event, editing that event's actions,
 * restoring defaults, disabling all jobs and editing the shutdown script. Event edits go to
 * INICopy as soon as a text or switch changes, while the generation delay is checked at Return.
 * OpenJobs writes a site with one device of every kind and opens the page. ChooseList has to come
 * before Select, because each list has its own events. ReturnToMain leaves the page, and the tests
 * that save do so from there.
 */
#include "group_site.h"

#include "common/language_texts.h"
#include "editor/jobs_page.h"
#include "gui/text_rule.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <sys/stat.h>

using namespace editor_test;

namespace {

// One device of every kind; jobs.ini event 24 switched to a shutdown it cannot have.
void WriteJobsSite() {
    // The changes are passed in as a callback because WriteGroupSite runs it just before SaveINI;
    // made afterwards they would not reach the files.
    WriteGroupSite([] {
        PutDevice(5, "Switch", "KAVOR3000STS");
        PutDevice(6, "Box", "KAVOR4000DBX");
        INI.Jobs[24].Shutdown = 1;
        INI.Jobs[24].ShutdownDelay = 9;
        // A marker that shows whether restoring the defaults touches the parameter.
        std::strcpy(INI.JobsDBX[3].FileParameter, "--kept");
    });
}

QListWidget* Events(TFormSetup* f) {
    return Find<QListWidget>(f, "ListBoxEvent");
}

void ChooseList(TFormSetup* f, int item) {
    Combo(f, "ComboBoxDeviceType")->setCurrentIndex(item);
}

void Select(TFormSetup* f, int event) {
    Events(f)->setCurrentRow(event);
}

QCheckBox* Switch(TFormSetup* f, const char* name) {
    return Find<QCheckBox>(f, name);
}
QLineEdit* Edit(TFormSetup* f, const char* name) {
    return Find<QLineEdit>(f, name);
}

void ReturnToMain(TFormSetup* f) {
    Click(f, "ImageReturnJobs");
    EXPECT_EQ(f->FacingPage(), PAGE_MAIN);
}

} // namespace

class JobsPageTest : public FormTest {
  protected:
    TFormSetup* OpenJobs() {
        WriteJobsSite();
        TFormSetup* f = Start();
        Click(f, "ImageJobs");
        EXPECT_EQ(f->FacingPage(), PAGE_JOBS);
        return f;
    }
};

TEST_F(JobsPageTest, TheListsFollowTheDevicesConfigured) {
    TFormSetup* f = OpenJobs();
    QComboBox* lists = Combo(f, "ComboBoxDeviceType");
    // All five lists are offered since the site has a device for each; none is chosen at first,
    // and the events stay disabled until one is.
    EXPECT_EQ(Items(lists), (QStringList{T(345), T(395), T(396), T(346), T(299)}));
    EXPECT_EQ(lists->currentIndex(), -1);
    EXPECT_FALSE(Events(f)->isEnabled());
    const int lengths[] = {30, 32, 36, 30, 12};
    const int firsts[] = {79, 398, 483, 79, 443};
    for (int item = 0; item < 5; ++item) {
        SCOPED_TRACE(item);
        ChooseList(f, item);
        ASSERT_EQ(Events(f)->count(), lengths[item]);
        EXPECT_EQ(Events(f)->item(0)->text(), T(firsts[item]));
        // Choosing a list selects no event, so nothing can be edited until a row is picked.
        EXPECT_EQ(Events(f)->currentRow(), -1);
        if (item != 4) {
            EXPECT_EQ(Events(f)->item(lengths[item] - 1)->text(), T(391));
        }
    }
    // A language naming two lists alike still tells them apart.
    lists->setItemText(1, T(345));
    // The loop left item 4 chosen, so this is a real change; setting the index a combo box already
    // has would signal nothing and refill nothing.
    ChooseList(f, 1);
    EXPECT_EQ(Events(f)->count(), 32);

    ChooseList(f, 0);
    Select(f, 2);
    EXPECT_FALSE(Switch(f, "SwitchSystemShutdown")->isEnabled());
    // Fails only if the interval can be edited while its message is switched off; a checked switch
    // passes either way.
    EXPECT_FALSE(Edit(f, "EditIntervalLocalMessage")->isEnabled() &&
                 !Switch(f, "SwitchLocalMessage")->isChecked());
    // Events differ in what they allow: 28 takes a shutdown and a message interval, 24 takes
    // neither, even with the message switched on.
    Select(f, 28);
    EXPECT_TRUE(Switch(f, "SwitchSystemShutdown")->isEnabled());
    Switch(f, "SwitchLocalMessage")->setChecked(true);
    EXPECT_TRUE(Edit(f, "EditIntervalLocalMessage")->isEnabled());
    Select(f, 24);
    // No shutdown event: the shutdown it carried is cleared.
    EXPECT_FALSE(Switch(f, "SwitchSystemShutdown")->isEnabled());
    // The Shutdown of 1 came from the site, and selecting the event is enough to clear it in
    // INICopy.
    EXPECT_EQ(INICopy.Jobs[24].Shutdown, 0);
    Switch(f, "SwitchLocalMessage")->setChecked(true);
    EXPECT_FALSE(Edit(f, "EditIntervalLocalMessage")->isEnabled());
    EXPECT_TRUE(Shown(f, "ImageDefault"));
    Shot(f, "jobs");

    // Another list shows nothing of the event chosen before.
    ChooseList(f, 2);
    EXPECT_FALSE(Switch(f, "SwitchLogEvent")->isEnabled());
    EXPECT_EQ(Edit(f, "EditMessage")->text(), "");
    EXPECT_FALSE(Shown(f, "ImageDefault"));
    ReturnToMain(f);
}

TEST_F(JobsPageTest, DelayTextsAreWholeNumbersOfSixteenBits) {
    TFormSetup* f = OpenJobs();
    ChooseList(f, 0);
    Select(f, 0);
    Switch(f, "SwitchEmail")->setChecked(true);
    QLineEdit* delay = Edit(f, "EditDelayEmail");
    struct Case {
        const char* Text;
        WORD Stored;
        bool Refused;
    };
    // The order matters, since a refused text leaves the number stored before it. After 65535 the
    // three refused texts all keep 65535; the empty text is accepted and stores 0, and leading
    // zeros are dropped, so 00042 stores 42.
    const Case cases[] = {
        {"0", 0, false},      {"65535", 65535, false}, {"65536", 65535, true}, {"-5", 65535, true},
        {"12x", 65535, true}, {"", 0, false},          {"00042", 42, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // setText brings in texts that typing would not allow, so the check made on a change is
        // reached.
        delay->setText(QString::fromLatin1(c.Text));
        EXPECT_EQ(INICopy.Jobs[0].EmailDelay, c.Stored);
        EXPECT_EQ(Shown(f, "LabelErrorJobs"), c.Refused);
        if (c.Refused) {
            EXPECT_EQ(LabelText(f, "LabelErrorJobs"),
                      QStringLiteral("'%1' is not a whole number from 0 to 65535").arg(c.Text));
            // Closed before the next case, or an accepted text would still find the old message
            // showing.
            Click(f, "ImageCloseJobs");
        }
    }
    // Typed, a key that would break the number is not taken.
    delay->clear();
    // The minus is dropped, 7, 0, 0 and 0 are taken, and the last 0 is dropped because 70000 is
    // above 65535. That leaves 7000.
    QTest::keyClicks(delay, QStringLiteral("-70000"));
    EXPECT_EQ(delay->text(), "7000");
    EXPECT_EQ(INICopy.Jobs[0].EmailDelay, 7000);
    // Switched off, the box empties and stores 0.
    Switch(f, "SwitchEmail")->setChecked(false);
    EXPECT_EQ(INICopy.Jobs[0].Email, 0);
    EXPECT_EQ(INICopy.Jobs[0].EmailDelay, 0);
    ReturnToMain(f);
}

TEST_F(JobsPageTest, DefaultsWriteTheFactoryRecords) {
    TFormSetup* f = OpenJobs();
    ChooseList(f, 0);
    Select(f, 2);
    Switch(f, "SwitchBroadcastMessage")->setChecked(true);
    Edit(f, "EditDelayBroadcastMessage")->setText(QStringLiteral("15"));
    Click(f, "ImageDefault");
    EXPECT_EQ(LabelText(f, "LabelErrorJobs"), T(284));
    Click(f, "ImageAbortJobs");
    // Aborting the question keeps the edited record, delay 15 included.
    EXPECT_EQ(INICopy.Jobs[2].NetMessageDelay, 15);
    Click(f, "ImageDefault");
    Click(f, "ImageConfirmJobs");
    EXPECT_EQ(Edit(f, "EditMessage")->text(), T(341));
    EXPECT_FALSE(Switch(f, "SwitchBroadcastMessage")->isChecked());
    EXPECT_EQ(Edit(f, "EditIntervalLocalMessage")->text(), "60");

    // The default for all events of one list leaves the others as they were.
    ChooseList(f, 2);
    Select(f, 3);
    Click(f, "ImageDefaultAll");
    Click(f, "ImageConfirmJobs");
    EXPECT_EQ(Events(f)->currentRow(), 3);
    // The default for all events rewrites the list's records but leaves the parameter as it was.
    EXPECT_STREQ(INICopy.JobsDBX[3].FileParameter, "--kept");
    ReturnToMain(f);
    // Read after leaving the page and before saving, so the comparison shows which files the save
    // itself altered.
    FileSet before = ReadDataFolder();
    SaveAsTheMainPageDoes();
    ExpectGolden("jobs.ini", "jobs_default.ini");
    ExpectGolden("jobsDBX.ini", "jobsDBX_default_all.ini");
    FileSet after = ReadDataFolder();
    // The lists that were not reset must come out of the save byte for byte as they went in.
    EXPECT_EQ(after.at("jobsSTS.ini"), before.at("jobsSTS.ini"));
    EXPECT_EQ(after.at("jobsCBX.ini"), before.at("jobsCBX.ini"));

    Click(f, "ImageJobs");
    for (int list : {1, 4}) {
        ChooseList(f, list);
        Select(f, 0);
        Click(f, "ImageDefaultAll");
        Click(f, "ImageConfirmJobs");
    }
    ReturnToMain(f);
    // The second round turns the check about: now the STS and CBX files change, and the two files
    // reset before must stay as they are.
    before = after;
    SaveAsTheMainPageDoes();
    after = ReadDataFolder();
    ExpectGolden("jobsSTS.ini", "jobsSTS_default_all.ini");
    ExpectGolden("jobsCBX.ini", "jobsCBX_default_all.ini");
    EXPECT_EQ(after.at("jobs.ini"), before.at("jobs.ini"));
    EXPECT_EQ(after.at("jobsDBX.ini"), before.at("jobsDBX.ini"));
    LoadTheSavedFiles();
    // Compares each list over its own length, as the lists do not all have the same number of
    // events.
    for (JOBKIND kind : {JOBKIND_UPS, JOBKIND_STS, JOBKIND_DBX, JOBKIND_CBX})
        EXPECT_EQ(std::memcmp(JobsOf(INI, kind), JobsOf(INICopy, kind),
                              JobListOf(kind).Length * sizeof(INI_JOB)),
                  0)
            << "list " << kind << " reloads to the same records";
}

TEST_F(JobsPageTest, DisablingTheJobsKeepsTheGenerationDelay) {
    TFormSetup* f = OpenJobs();
    QLineEdit* delay = Edit(f, "EditGenerationDelay");
    EXPECT_EQ(delay->text(), "3");
    ChooseList(f, 0);
    Switch(f, "SwitchDisableAllJobs")->setChecked(true);
    EXPECT_FALSE(delay->isEnabled());
    // Disabling the jobs greys the delay out but keeps its text, so Return stores 3 and not 0. The
    // hibernate switch can still be changed.
    EXPECT_EQ(delay->text(), "3");
    EXPECT_FALSE(Combo(f, "ComboBoxDeviceType")->isEnabled());
    EXPECT_EQ(Combo(f, "ComboBoxDeviceType")->currentIndex(), -1);
    Switch(f, "SwitchHibernate")->setChecked(true);
    ReturnToMain(f);
    EXPECT_EQ(INICopy.System.DisableJobs, 1);
    EXPECT_EQ(INICopy.System.DelayOfAlarm, 3);
    EXPECT_EQ(INICopy.System.HibernateSupport, 1);

    Click(f, "ImageJobs");
    EXPECT_TRUE(Switch(f, "SwitchDisableAllJobs")->isChecked());
    Switch(f, "SwitchDisableAllJobs")->setChecked(false);
    // The generation delay ends at 255, not 65535, and must not be empty, whereas an empty event
    // delay stores 0. A bad text shows no message until Return, which then stays on the page.
    for (const char* text : {"256", "", "x"}) {
        SCOPED_TRACE(text);
        delay->setText(QString::fromLatin1(text));
        Click(f, "ImageReturnJobs");
        EXPECT_EQ(f->FacingPage(), PAGE_JOBS);
        EXPECT_EQ(LabelText(f, "LabelErrorJobs"),
                  QStringLiteral("'%1' is not a whole number from 0 to 255").arg(text));
        Click(f, "ImageCloseJobs");
    }
    delay->setText(QStringLiteral("255"));
    ReturnToMain(f);
    EXPECT_EQ(INICopy.System.DisableJobs, 0);
    EXPECT_EQ(INICopy.System.DelayOfAlarm, 255);
}

TEST_F(JobsPageTest, TextsFollowTheTextRule) {
    TFormSetup* f = OpenJobs();
    ChooseList(f, 0);
    Select(f, 6);
    Edit(f, "EditMessage")->setText(QStringLiteral("Save \"me\""));
    EXPECT_EQ(LabelText(f, "LabelErrorJobs"), T(TEXT_RULE_MESSAGE));
    Click(f, "ImageCloseJobs");
    // INI still holds the message as loaded, so equality shows that the refused text never reached
    // the record.
    EXPECT_STREQ(INICopy.Jobs[6].Message, INI.Jobs[6].Message);
    Edit(f, "EditMessage")->setText(QStringLiteral("Überlast"));
    EXPECT_STREQ(INICopy.Jobs[6].Message, "Überlast");

    Switch(f, "SwitchExecuteFile")->setChecked(true);
    EXPECT_TRUE(Shown(f, "CalloutExecuteFile"));
    QLineEdit* path = Edit(f, "EditExecuteFile");
    path->setText(QStringLiteral("/opt/site/läuft.sh"));
    EXPECT_STREQ(INICopy.Jobs[6].File, "/opt/site/läuft.sh");
    // The slash and 254 letters make 255 characters, too long for the field.
    path->setText(QStringLiteral("/") + QString(254, u'p'));
    EXPECT_TRUE(Shown(f, "LabelErrorJobs"));
    Click(f, "ImageCloseJobs");
    EXPECT_STREQ(INICopy.Jobs[6].File, "/opt/site/läuft.sh") << "refused, not cut";
    // Going to another event and back refills the edits from the record, so the refused path gives
    // way to the stored one.
    Select(f, 8);
    Select(f, 6);
    EXPECT_EQ(path->text(), QStringLiteral("/opt/site/läuft.sh"));
    ReturnToMain(f);
}

TEST_F(JobsPageTest, TheScriptWindowSavesTheFileWithItsMode) {
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing);
        // Has to clear the script that the first pass saved, or the second pass would not start
        // without one.
        ResetDataFolder();
        const fs::path script = DataDir() / "ups_shut.bat";
        if (existing) {
            std::ofstream(script) << "#!/bin/sh\nexec hvshutdown\n";
            // The mode is set after the stream has closed and differs from the 0755 a new script
            // gets, so the check below can tell a kept mode from a fresh one.
            fs::permissions(script, fs::perms(0750));
        }
        TFormSetup* f = OpenJobs();
        Click(f, "ImageEditScript");
        auto* window = f->findChild<QWidget*>(QStringLiteral("FormScript"));
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        // Not being modal, the window leaves the jobs page usable, and the test can go on clicking
        // there.
        EXPECT_FALSE(window->isModal());
        auto* memo = window->findChild<QPlainTextEdit*>(QStringLiteral("MemoScript"));
        // A missing script opens as an empty text, without an error.
        EXPECT_EQ(memo->toPlainText(), existing ? "#!/bin/sh\nexec hvshutdown\n" : "");
        memo->setPlainText(QStringLiteral("#!/bin/sh\necho 'läuft'\n"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("ButtonSaveScript")),
                          Qt::LeftButton);
        EXPECT_EQ(ReadFile(script), "#!/bin/sh\necho 'läuft'\n");
        struct stat info {};
        ASSERT_EQ(::stat(script.c_str(), &info), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(info.st_mode & 07777, existing ? 0750u : 0755u);
        ReturnToMain(f);
        // Ends the form and the program here so that the next pass can start both again.
        form.reset();
        ConfexEnd();
    }
}
