/*
 * Exercises the scheduler page: listing, adding, editing, refusing and deleting timed actions. The
 * tests put entries into INI, have them written out as a group site, and start the form on it;
 * from then on the page works on INICopy. Typed times pass through the callout's fields and come
 * back as list text, and one test saves, clears INI and decodes the entries again to cover the way
 * through the files.
 */
#include "group_site.h"

#include "common/config/local_time.h"
#include "common/config/schedule_codec.h"
#include "common/language_texts.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <ctime>

using namespace editor_test;

namespace {

// Fills INI, not INICopy, so it belongs inside the function given to WriteGroupSite. The meaning
// of day depends on repeat: a weekday index for weekly, the day of the month for monthly, and 0
// for the other kinds.
void PutSchedule(int s, WORD device, BYTE action, BYTE repeat, BYTE day, DWORD time) {
    INI_SCHEDULE& e = INI.Schedule[s];
    e.UPS_index = device;
    e.Action_type = action;
    e.Repeat = repeat;
    e.Day = day;
    e.Time = time;
}

// Entries of the second twin, of the device read from [UPS_07], and of device 40.
void WriteSchedules() {
    // The month counts from 0 and the year from 1900, as in std::tm, so this is 15 June 2030,
    // 06:30:00. All three entries share it, and their rows show just the clock part.
    const DWORD at = static_cast<DWORD>(MakeTime(0, 30, 6, 15, 5, 130));
    WriteGroupSite([at] {
        PutSchedule(0, 2, 1, SCHED_DAILY, 0, at);
        PutSchedule(1, 7, 3, SCHED_WEEKLY, 6, at);
        PutSchedule(2, 40, 9, SCHED_MONTHLY, 31, at);
    });
}

QListWidget* SchedulerList(TFormSetup* f) {
    return Find<QListWidget>(f, "ListBoxSchedulerAction");
}

// Collects the text of one named label from each row, top to bottom, so a whole column can be
// compared at once.
QStringList Lines(TFormSetup* f, const char* part) {
    QStringList lines;
    for (int i = 0; i < SchedulerList(f)->count(); ++i)
        lines << SchedulerList(f)
                     ->itemWidget(SchedulerList(f)->item(i))
                     ->findChild<QLabel*>(part)
                     ->text();
    return lines;
}

QLineEdit* Edit(TFormSetup* f, const char* name) {
    return Find<QLineEdit>(f, name);
}

// Schedule times are checked as local time, matching what the user types and reads.
std::tm Local(DWORD time) {
    std::time_t t = time;
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

} // namespace

// The page is opened on the three entries of WriteSchedules, which occupy slots 0 to 2; the first
// entry a test adds therefore goes to slot 3.
class SchedulerPageTest : public FormTest {
  protected:
    TFormSetup* OpenScheduler() {
        WriteSchedules();
        TFormSetup* f = Start();
        Click(f, "ImageScheduler");
        EXPECT_EQ(f->FacingPage(), PAGE_SCHEDULER);
        return f;
    }
};

TEST_F(SchedulerPageTest, TheListNamesDevicesByTheirEntry) {
    TFormSetup* f = OpenScheduler();
    // The device after the gap is entry 5 now; device 40 is no device.
    EXPECT_EQ(Lines(f, "name_device"), (QStringList{"Twin", "Late", "?"}));
    EXPECT_EQ(Lines(f, "info_device"), (QStringList{T(273), T(142), T(278)}));
    // The repeat kinds use texts 224 to 226, and the weekday texts start at 227 with day 0, so day
    // 6 shows text 233. The monthly row prints its day, 31, as a number.
    EXPECT_EQ(Lines(f, "connect_device"),
              (QStringList{T(224) + " - 06:30", T(225) + " - " + T(233) + " 06:30",
                           T(226) + " - 31 06:30"}));
    ClickListRow(f, "ListBoxSchedulerAction", 1, "image_modify");
    EXPECT_TRUE(Shown(f, "CalloutAddScheduler"));
    EXPECT_EQ(Combo(f, "ComboBoxSchedulerDevice")->currentText(), "Late");
    // Stored action types count from 1 and the box from 0, so type 3 selects item 2.
    EXPECT_EQ(Combo(f, "ComboBoxScheduledAction")->currentIndex(), 2);
    EXPECT_TRUE(Find<QRadioButton>(f, "RadioButtonWeekly")->isChecked());
    EXPECT_EQ(Edit(f, "EditWeekly")->text(), "06:30");
    EXPECT_EQ(Combo(f, "ComboBoxWeekly")->currentIndex(), 6);
    // Only the field of the chosen repeat kind takes input.
    EXPECT_FALSE(Edit(f, "EditOneTime")->isEnabled());
    // Another repeat kind shows the stored time again, not what was typed.
    Edit(f, "EditWeekly")->setText(QStringLiteral("11:11"));
    // Checking another button refills the fields: the daily one gets the stored 06:30, and the
    // weekly time and weekday are emptied.
    Find<QRadioButton>(f, "RadioButtonDaily")->setChecked(true);
    EXPECT_EQ(Edit(f, "EditDaily")->text(), "06:30");
    EXPECT_EQ(Edit(f, "EditWeekly")->text(), "");
    EXPECT_EQ(Combo(f, "ComboBoxWeekly")->currentIndex(), -1);
    Click(f, "ImageCancelSchedulerAction");
    EXPECT_FALSE(Shown(f, "CalloutAddScheduler"));
    // The switch to daily lived in the callout alone, so after Cancel the entry is still weekly.
    EXPECT_EQ(INICopy.Schedule[1].Repeat, SCHED_WEEKLY);
}

TEST_F(SchedulerPageTest, EveryRepeatKindIsStoredAndReadBack) {
    TFormSetup* f = OpenScheduler();
    // Holds both what is entered and what should be stored. The two guard values, -1 and 0, leave
    // the weekday box or the day field untouched.
    struct Row {
        const char* Radio;
        const char* Edit;
        const char* Text;
        int Device; // item of the device box
        int Action;
        int Weekday;  // -1: not weekly
        int MonthDay; // 0: not monthly
        BYTE Repeat;
        BYTE Day;
    };
    const Row rows[] = {
        {"RadioButtonOneTime", "EditOneTime", "31.12.2030 23:59", 2, 6, -1, 0, SCHED_ONETIME, 0},
        {"RadioButtonDaily", "EditDaily", "07:05", 5, 0, -1, 0, SCHED_DAILY, 0},
        {"RadioButtonWeekly", "EditWeekly", "08:30", 1, 3, 0, 0, SCHED_WEEKLY, 0},
        {"RadioButtonMonthly", "EditMonthly", "22:15", 0, 4, -1, 31, SCHED_MONTHLY, 31},
    };
    for (int i = 0; i < 4; ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.Text);
        Click(f, "ImageAddScheduler");
        ASSERT_TRUE(Shown(f, "CalloutAddScheduler"));
        Find<QRadioButton>(f, r.Radio)->setChecked(true);
        Edit(f, r.Edit)->setText(QString::fromLatin1(r.Text));
        Combo(f, "ComboBoxSchedulerDevice")->setCurrentIndex(r.Device);
        Combo(f, "ComboBoxScheduledAction")->setCurrentIndex(r.Action);
        // Needed because weekday 0 is a real choice, the one the weekly row uses; -1 has to stand
        // for none.
        if (r.Weekday >= 0) Combo(f, "ComboBoxWeekly")->setCurrentIndex(r.Weekday);
        if (r.MonthDay) Find<QSpinBox>(f, "SpinBoxMonthly")->setValue(r.MonthDay);
        Click(f, "ImageAddSchedulerAction");
        EXPECT_FALSE(Shown(f, "CalloutAddScheduler"));
        // Three entries exist beforehand, so the first add, with i at 0, makes four.
        EXPECT_EQ(SchedulerList(f)->count(), 4 + i);
    }
    // Skips the three prepared rows. The one-time entry shows its full date, the repeating ones
    // only what recurs.
    EXPECT_EQ(Lines(f, "connect_device").mid(3),
              (QStringList{T(223) + " - 31.12.2030 23:59", T(224) + " - 07:05",
                           T(225) + " - " + T(227) + " 08:30", T(226) + " - 31 22:15"}));
    // The monthly entry opens with its day again.
    ClickListRow(f, "ListBoxSchedulerAction", 6, "image_modify");
    EXPECT_EQ(Find<QSpinBox>(f, "SpinBoxMonthly")->value(), 31);
    Click(f, "ImageCancelSchedulerAction");
    Click(f, "ImageReturnScheduler");

    SaveAsTheMainPageDoes();
    // Cleared so that the values checked below can only come from the files just saved.
    std::memset(&INI, 0, sizeof INI);
    ASSERT_EQ(LoadINI(), 0);
    // The schedule entries are read from INI only after this step, which follows a successful
    // load.
    DecodeSchedules();
    const int devices[] = {2, 5, 1, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].Text);
        const INI_SCHEDULE& s = INI.Schedule[3 + i];
        EXPECT_EQ(s.UPS_index, devices[i]);
        // The reverse of the box index: item 6 is stored as type 7.
        EXPECT_EQ(s.Action_type, rows[i].Action + 1);
        EXPECT_EQ(s.Repeat, rows[i].Repeat);
        EXPECT_EQ(s.Day, rows[i].Day);
        const std::tm t = Local(s.Time);
        const QString clock = QStringLiteral("%1:%2")
                                  .arg(t.tm_hour, 2, 10, QChar(u'0'))
                                  .arg(t.tm_min, 2, 10, QChar(u'0'));
        // Only the one-time text has a date, so the common check compares its ending: "31.12.2030
        // 23:59" must end with "23:59".
        EXPECT_TRUE(QString::fromLatin1(rows[i].Text).endsWith(clock)) << clock.toStdString();
    }
    // The one-time entry is also compared to the second, which covers the date the clock check
    // leaves out.
    EXPECT_EQ(INI.Schedule[3].Time, static_cast<DWORD>(MakeTime(0, 59, 23, 31, 11, 130)));
}

TEST_F(SchedulerPageTest, TimesThatCannotRunAreRefused) {
    TFormSetup* f = OpenScheduler();
    const char* refused[][2] = {
        {"RadioButtonOneTime", "31.02.2030 10:00"}, // no such day
        {"RadioButtonOneTime", "31.12.30 23:59"},   // 1930
        {"RadioButtonOneTime", "01.01.2020 10:00"}, // gone
        {"RadioButtonOneTime", "31.12.2030"},
        {"RadioButtonDaily", "24:00"},
        {"RadioButtonDaily", "0700"},
    };
    // Opened once for all cases: a refusal returns to the same callout, so no further add is
    // needed.
    Click(f, "ImageAddScheduler");
    const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
    for (const auto& [radio, text] : refused) {
        SCOPED_TRACE(text);
        Find<QRadioButton>(f, radio)->setChecked(true);
        // Picks the field that belongs to the checked button. The std::string is there to compare
        // characters rather than pointers.
        QLineEdit* edit =
            Edit(f, radio == std::string("RadioButtonDaily") ? "EditDaily" : "EditOneTime");
        edit->setText(QString::fromLatin1(text));
        Click(f, "ImageAddSchedulerAction");
        EXPECT_EQ(LabelText(f, "LabelErrorScheduler"), T(283));
        Click(f, "ImageCloseScheduler");
        // Back in the editor with what was typed.
        EXPECT_TRUE(Shown(f, "CalloutAddScheduler"));
        EXPECT_EQ(edit->text(), QString::fromLatin1(text));
        // A refused time must leave the whole structure as it was, not just the schedule entries.
        EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
    }
    // The last refused case leaves the daily button checked, so this text is the one OK reads.
    // 23:59 is the latest time of day, next to the refused 24:00, and goes to slot 3.
    Edit(f, "EditDaily")->setText(QStringLiteral("23:59"));
    Click(f, "ImageAddSchedulerAction");
    EXPECT_EQ(INICopy.Schedule[3].Repeat, SCHED_DAILY);
}

TEST_F(SchedulerPageTest, ANewEntryProposesTheNextMinute) {
    TFormSetup* f = OpenScheduler();
    // Read before the click, so the proposal cannot fall below it even if the minute changes
    // meanwhile.
    const std::time_t before = std::time(nullptr);
    Click(f, "ImageAddScheduler");
    EXPECT_EQ(Combo(f, "ComboBoxScheduledAction")->currentIndex(), 0);
    EXPECT_EQ(Combo(f, "ComboBoxSchedulerDevice")->currentIndex(), 0);
    EXPECT_TRUE(Find<QRadioButton>(f, "RadioButtonOneTime")->isChecked());
    const QByteArray proposed = Edit(f, "EditOneTime")->text().toUtf8();
    const int moment = ParseDateTime(proposed.constData());
    EXPECT_GE(moment, before);
    // The next full minute is at most 60 seconds away: at 10:15:20 the proposal is 10:16:00, 40
    // seconds ahead. The clock is read again here, so a slow start of the callout only widens the
    // limit.
    EXPECT_LE(moment, std::time(nullptr) + 60);
    Shot(f, "scheduler_editor");
    Click(f, "ImageCancelSchedulerAction");
}

TEST_F(SchedulerPageTest, DeletingAnEntryMovesTheLaterOnesDown) {
    TFormSetup* f = OpenScheduler();
    // Both entries are copied before the delete, because their slots are overwritten when the
    // later ones move down.
    const INI_SCHEDULE second = INICopy.Schedule[1];
    const INI_SCHEDULE third = INICopy.Schedule[2];
    ClickListRow(f, "ListBoxSchedulerAction", 0, "image_cancel");
    EXPECT_EQ(LabelText(f, "LabelErrorScheduler"), T(247));
    Click(f, "ImageAbortScheduler");
    EXPECT_EQ(SchedulerList(f)->count(), 3);
    ClickListRow(f, "ListBoxSchedulerAction", 0, "image_cancel");
    Click(f, "ImageConfirmScheduler");
    EXPECT_EQ(Lines(f, "name_device"), (QStringList{"Late", "?"}));
    EXPECT_EQ(std::memcmp(&INICopy.Schedule[0], &second, sizeof second), 0);
    EXPECT_EQ(std::memcmp(&INICopy.Schedule[1], &third, sizeof third), 0);
    // The move leaves slot 2 unused, marked by action type 0, and the add below fills it again.
    EXPECT_EQ(INICopy.Schedule[2].Action_type, 0);
    Click(f, "ImageAddScheduler");
    Edit(f, "EditOneTime")->setText(QStringLiteral("01.06.2031 12:00"));
    Click(f, "ImageAddSchedulerAction");
    EXPECT_EQ(INICopy.Schedule[2].Repeat, SCHED_ONETIME);
    Shot(f, "scheduler");
}

TEST_F(SchedulerPageTest, AFullListTakesNoMore) {
    WriteGroupSite([] {
        // Every slot gets the same daily entry, so that no free one is left.
        for (int s = 0; s < MAX_SCHEDULE; ++s) PutSchedule(s, 0, 2, SCHED_DAILY, 0, 3600);
    });
    TFormSetup* f = Start();
    Click(f, "ImageScheduler");
    EXPECT_EQ(SchedulerList(f)->count(), 16);
    Click(f, "ImageAddScheduler");
    // The refusal comes at the click on add, before anything can be typed, and the callout stays
    // closed.
    EXPECT_EQ(LabelText(f, "LabelErrorScheduler"), T(281));
    EXPECT_FALSE(Shown(f, "CalloutAddScheduler"));
}
