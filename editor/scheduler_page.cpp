/*
 * Edits the schedule entries of INICopy in place, through a list and a callout that serves both
 * new and existing entries. A click on a row or on the add button sets Entry in
 * PrepareScheduleCallout, which fills the fields before the callout shows; confirming there checks
 * the fields, writes INICopy.Schedule[Entry] and rebuilds the list. An entry with Action_type 0
 * counts as free. Deleting takes two steps joined by the form's MessageState and MessageItem: the
 * question sets them, the page's confirm button reads them. Rows carry entry numbers, so a change
 * to the entries must be followed by FillSchedulerList.
 */
#include "editor/scheduler_page.h"

#include "common/config/ini_structure.h"
#include "common/config/local_time.h"
#include "common/number_text.h"
#include "configui/combo_texts.h"
#include "editor/device_list_page.h"
#include "editor/device_records.h"
#include "editor/form_setup.h"
#include "editor/page_controls.h"
#include "gui/callout_box.h"
#include "gui/find_parent.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <cstring>
#include <ctime>

namespace {

// The action texts, item k standing for Action_type k + 1.
constexpr int ACTION_TEXTS[] = {273, 274, 142, 275, 276, 277, 72};
// Must equal the length of ACTION_TEXTS: it bounds both the lookup by Action_type - 1 and the
// filling of the action box.
constexpr int ACTIONS = 7;
constexpr int UNKNOWN_TEXT = 278;
constexpr int FIRST_WEEKDAY_TEXT = 227;
// Stands for "no entry yet" where an entry number is expected, so it has to stay above every valid
// index.
constexpr int NEW_ENTRY = 255;

// Radio and Edit are widget object names; Text and FormatText are text numbers that
// FillSchedulerList joins into one button caption.
struct RepeatLook {
    const char* Radio;
    const char* Edit;
    int Text;
    int FormatText;
};
// By Repeat - 1: one time, daily, weekly, monthly.
constexpr RepeatLook RepeatLooks[] = {
    {"RadioButtonOneTime", "EditOneTime", 223, 279},
    {"RadioButtonDaily", "EditDaily", 224, 280},
    {"RadioButtonWeekly", "EditWeekly", 225, 280},
    {"RadioButtonMonthly", "EditMonthly", 226, 280},
};

// Converts in the local time zone, into a buffer of the caller's own, so two results can be held
// side by side.
std::tm LocalTime(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local;
}

// Pads with zeros to two digits: 7 gives "07", and a longer number is not cut.
QString Two(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
}

QString ClockText(const std::tm& t) {
    return Two(t.tm_hour) + u':' + Two(t.tm_min);
}

// A one-time text names a day its month has: ParseDateTime would carry 31.02 into March.
bool DayExists(const QByteArray& text, unsigned moment) {
    // Compares the typed day and month with the date the parsed moment falls on. "31.02.2025"
    // carried over lands on 03.03.2025, and 31 against 3 fails; a text without a dot fails at
    // once.
    const char* start = text.constData();
    const char* dot = std::strchr(start, '.');
    if (!dot) return false;
    const std::tm t = LocalTime(static_cast<std::time_t>(moment));
    return TextToLong32(start) == t.tm_mday && TextToLong32(dot + 1) == t.tm_mon + 1;
}

} // namespace

// Build comes first because the click handlers work on the widgets it makes. The form is the
// QObject parent and so destroys this page with itself.
SchedulerPage::SchedulerPage(TFormSetup* form) : QObject(form), Form(form) {
    Build(form->Pages[PAGE_SCHEDULER].Layer);
    const PageControls& c = form->Pages[PAGE_SCHEDULER];
    form->OnClick(c.Confirm, [this] { ImageConfirmSchedulerClick(); });
    form->OnClick(c.Close, [this] { ImageCloseSchedulerClick(); });
}

void SchedulerPage::Build(QWidget* layer) {
    LabelSchedulerActionList =
        MakeControl<QLabel>(layer, "LabelSchedulerActionList", {110, 16, 580, 28});
    LabelSchedulerActionList->setFont(PixelFont(QStringLiteral("Tahoma"), 18, true));
    Form->Texts.AddText(LabelSchedulerActionList, 66);
    auto* line = MakeControl<QFrame>(layer, "LineSchedulerAction", {110, 46, 600, 2});
    line->setStyleSheet(QStringLiteral("background: #00aef0;"));
    ListBoxSchedulerAction =
        MakeControl<QListWidget>(layer, "ListBoxSchedulerAction", {110, 54, 600, 430});
    ListBoxSchedulerAction->setAlternatingRowColors(true);
    ListBoxSchedulerAction->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* add = MakeCommandImage(layer, "ImageAddScheduler", "cmd_add", {736, 434});
    Form->Texts.AddHint(add, 519);
    Form->OnClick(add, [this] { ImageAddSchedulerClick(); });
    BuildCallout(layer);
}

void SchedulerPage::BuildCallout(QWidget* layer) {
    TextTable& texts = Form->Texts;
    // Covers the whole layer while the callout is open, so the list and the add button beneath get
    // no clicks. Its size is that of the layer at the time of building.
    ImageBackgroundDisableScheduler =
        MakeControl<QLabel>(layer, "ImageBackgroundDisableScheduler", layer->rect());
    ImageBackgroundDisableScheduler->setStyleSheet(
        QStringLiteral("background: rgba(245, 245, 245, 200);"));
    ImageBackgroundDisableScheduler->hide();
    CalloutAddScheduler =
        MakeControl<CalloutBox>(layer, "CalloutAddScheduler", {110, 24, 580, 470});
    CalloutAddScheduler->SetColor(QColor(0xE0, 0xF4, 0xFD));
    CalloutAddScheduler->SetCalloutPosition(CalloutBox::Side::Bottom);
    CalloutAddScheduler->SetCalloutOffset(540);
    QWidget* box = CalloutAddScheduler;
    texts.AddText(MakeControl<QLabel>(box, "LabelSchedulerDevice", {20, 20, 140, 26}), 68);
    ComboBoxSchedulerDevice =
        MakeControl<QComboBox>(box, "ComboBoxSchedulerDevice", {170, 20, 300, 26});
    texts.AddText(MakeControl<QLabel>(box, "LabelSchedulerAction", {20, 56, 140, 26}), 69);
    ComboBoxScheduledAction =
        MakeControl<QComboBox>(box, "ComboBoxScheduledAction", {170, 56, 300, 26});
    texts.AddCombo(ComboBoxScheduledAction,
                   [](QComboBox* combo) { FillTextCombo(combo, ACTION_TEXTS, ACTIONS); });

    auto* time = MakeControl<QGroupBox>(box, "GroupBoxTimeParameters", {20, 96, 540, 250});
    texts.AddText(time, 70);
    for (int k = 0; k < 4; ++k) {
        // Rows stand at 32, 86, 140 and 194. The weekday box and the day-of-month box below are
        // placed at 140 and 194 to sit beside rows 2 and 3, so a change of this step has to move
        // them too.
        const int top = 32 + k * 54;
        RepeatButtons[k] =
            MakeControl<QRadioButton>(time, RepeatLooks[k].Radio, {14, top, 290, 26});
        TimeEdits[k] =
            MakeControl<QLineEdit>(time, RepeatLooks[k].Edit, {310, top, k ? 80 : 150, 26});
        // A change of choice toggles two buttons, one off and one on. Acting on the "on" signal
        // alone refills the fields once, after the old button has gone off.
        connect(RepeatButtons[k], &QRadioButton::toggled, this, [this](bool on) {
            if (on) Form->Guarded([this] { ShowScheduleTime(); });
        });
    }
    // These captions stand until FillSchedulerList replaces them with table texts.
    RepeatButtons[0]->setText(QStringLiteral("One time (dd.mm.yyyy hh:mm)"));
    RepeatButtons[1]->setText(QStringLiteral("Daily (hh:mm)"));
    RepeatButtons[2]->setText(QStringLiteral("Weekly (hh:mm)"));
    RepeatButtons[3]->setText(QStringLiteral("Monthly (hh:mm)"));
    ComboBoxWeekly = MakeControl<QComboBox>(time, "ComboBoxWeekly", {400, 140, 126, 26});
    // Row d shows text 227 + d, and the row number itself is what gets stored in Day, so the order
    // of the rows is part of the data.
    texts.AddCombo(ComboBoxWeekly, [](QComboBox* combo) {
        int days[7];
        for (int d = 0; d < 7; ++d) days[d] = FIRST_WEEKDAY_TEXT + d;
        FillTextCombo(combo, days, 7);
    });
    SpinBoxMonthly = MakeControl<QSpinBox>(time, "SpinBoxMonthly", {400, 194, 70, 26});
    // The spin box clamps to this range, so the day read back for a monthly entry lies in 1 to 31.
    SpinBoxMonthly->setRange(1, 31);
    SpinBoxMonthly->setValue(1);

    auto* cancel = MakeCommandImage(box, "ImageCancelSchedulerAction", "cmd_close", {440, 364});
    texts.AddHint(cancel, 518);
    Form->OnClick(cancel, [this] { HideCallout(); });
    auto* confirm = MakeCommandImage(box, "ImageAddSchedulerAction", "cmd_confirm", {500, 364});
    texts.AddHint(confirm, 520);
    Form->OnClick(confirm, [this] { ImageAddSchedulerActionClick(); });
    CalloutAddScheduler->hide();
}

void SchedulerPage::FillSchedulerList() {
    // The radio buttons join two texts each: the language in force now.
    for (int k = 0; k < 4; ++k)
        RepeatButtons[k]->setText(UiText(RepeatLooks[k].Text) + u' ' +
                                  UiText(RepeatLooks[k].FormatText));
    // Rows are destroyed at once here, so no pointer to a row may be used after a refill. The row
    // buttons only open the editor or a question, and so never delete the row they sit in during
    // their own click.
    for (int i = 0; i < ListBoxSchedulerAction->count(); ++i)
        delete ListBoxSchedulerAction->itemWidget(ListBoxSchedulerAction->item(i));
    ListBoxSchedulerAction->clear();
    ListBoxSchedulerAction->setFocus();
    for (int entry = 0; entry < MAX_SCHEDULE; ++entry)
        if (INICopy.Schedule[entry].Action_type != 0) AddScheduleRow(entry);
}

// The entry must be in use: Action_type 0 would index ACTION_TEXTS at -1. FillSchedulerList tests
// this before calling.
void SchedulerPage::AddScheduleRow(int entry) {
    const INI_SCHEDULE& s = INICopy.Schedule[entry];
    // A device number naming no configured device reads nothing outside the 32 entries.
    const int device = SensorDevice(INICopy, s.UPS_index);
    const QString name =
        device >= 0 ? QString::fromUtf8(INICopy.UPS[device].Name) : QStringLiteral("?");
    // Type 3 takes element 2, text 142; a type above 7 is shown with the unknown text instead of
    // reading past the table.
    const QString action =
        s.Action_type <= ACTIONS ? UiText(ACTION_TEXTS[s.Action_type - 1]) : UiText(UNKNOWN_TEXT);
    const QString lines[3] = {name, action, TimeText(entry)};
    constexpr int buttons = 128;
    TListBoxItem* row =
        MakeListRow(ListBoxSchedulerAction, entry,
                    RenderPicture(QStringLiteral("cmd_scheduler"), {40, 40}, QColor(Qt::white)),
                    lines, buttons);
    // The 128 pixels kept free at the right hold two buttons 64 apart, starting 119 and 55 pixels
    // before the row's right edge.
    const int x = LIST_ROW_WIDTH - buttons + 9;
    PictureButton* modify =
        AddRowImage(Form, row, "image_modify", QStringLiteral("cmd_setup"), x, 522);
    PictureButton* cancel =
        AddRowImage(Form, row, "image_cancel", QStringLiteral("cmd_close"), x + 64, 521);
    // The handler looks its row up at the moment of the click, and the entry number comes from
    // that row.
    Form->OnClick(modify, [this, modify] { EditSchedule(RowOf(modify)); });
    Form->OnClick(cancel, [this, cancel] { AskDeleteSchedule(RowOf(cancel)); });
    // Last: a row put into a list already shown shows only the parts it has by then.
    row->PutInto(ListBoxSchedulerAction);
}

// Time is read as a moment for every kind, but the repeating kinds show only its hour and minute;
// their day comes from Day.
QString SchedulerPage::TimeText(int entry) const {
    const INI_SCHEDULE& s = INICopy.Schedule[entry];
    const std::tm t = LocalTime(static_cast<std::time_t>(s.Time));
    const QString dash = QStringLiteral(" - ");
    switch (s.Repeat) {
    case SCHED_ONETIME:
        return UiText(223) + dash + Two(t.tm_mday) + u'.' + Two(t.tm_mon + 1) + u'.' +
               QStringLiteral("%1").arg(t.tm_year + 1900, 4, 10, QChar(u'0')) + u' ' + ClockText(t);
    case SCHED_DAILY:
        return UiText(224) + dash + ClockText(t);
    case SCHED_WEEKLY:
        return UiText(225) + dash + UiText(FIRST_WEEKDAY_TEXT + s.Day) + u' ' + ClockText(t);
    case SCHED_MONTHLY:
        return UiText(226) + dash + QString::number(s.Day) + u' ' + ClockText(t);
    default:
        return UiText(UNKNOWN_TEXT);
    }
}

// The order matters: the cover is raised first and the callout after it, or the cover would lie
// over the editor. This also undoes the stacking left by RefuseFromCallout.
void SchedulerPage::ShowCallout() {
    ImageBackgroundDisableScheduler->show();
    ImageBackgroundDisableScheduler->raise();
    CalloutAddScheduler->show();
    CalloutAddScheduler->raise();
}

// Writes nothing to INICopy, so hiding is all that cancelling needs.
void SchedulerPage::HideCallout() {
    CalloutAddScheduler->hide();
    ImageBackgroundDisableScheduler->hide();
}

// True means the table is full: the message appears and the callout stays closed.
void SchedulerPage::ImageAddSchedulerClick() {
    if (PrepareScheduleCallout(NEW_ENTRY)) {
        Form->ShowPageMessage(PAGE_SCHEDULER, UiText(281), true);
        return;
    }
    ShowCallout();
}

// The row's UPSIndex holds a schedule entry number on this page. The result of the preparation can
// be ignored, as only a new entry can fail.
void SchedulerPage::EditSchedule(TListBoxItem* row) {
    if (!row) return;
    ListBoxSchedulerAction->setCurrentItem(row->Item);
    PrepareScheduleCallout(row->UPSIndex);
    ShowCallout();
}

bool SchedulerPage::PrepareScheduleCallout(int entry) {
    // The items carry their device numbers: a loaded file may name devices alike.
    ComboBoxSchedulerDevice->clear();
    for (int d = 0; d < MAX_UPS; ++d)
        if (EntryUsed(INICopy.UPS[d].Name))
            ComboBoxSchedulerDevice->addItem(QString::fromUtf8(INICopy.UPS[d].Name), d);
    if (entry == NEW_ENTRY) {
        // Takes the lowest free entry, so a gap in the table is filled before the end. When all
        // are used, it returns before Entry changes.
        int free = 0;
        while (free < MAX_SCHEDULE && INICopy.Schedule[free].Action_type != 0) ++free;
        if (free == MAX_SCHEDULE) return true;
        // Entry must be set before a radio button is checked: the toggle runs ShowScheduleTime,
        // which reads the entry.
        Entry = free;
        ComboBoxScheduledAction->setCurrentIndex(0);
        ComboBoxSchedulerDevice->setCurrentIndex(ComboBoxSchedulerDevice->count() ? 0 : -1);
        RepeatButtons[0]->setChecked(true);
    } else {
        Entry = entry;
        const INI_SCHEDULE& s = INICopy.Schedule[entry];
        // A type outside the table opens with no action chosen.
        ComboBoxScheduledAction->setCurrentIndex(s.Action_type <= ACTIONS ? s.Action_type - 1 : -1);
        // findData gives -1 for a device number not offered. The editor then opens without a
        // device, and confirming is refused until one is picked.
        ComboBoxSchedulerDevice->setCurrentIndex(
            ComboBoxSchedulerDevice->findData(static_cast<int>(s.UPS_index)));
        if (s.Repeat >= SCHED_ONETIME && s.Repeat <= SCHED_MONTHLY)
            RepeatButtons[s.Repeat - 1]->setChecked(true);
    }
    // Needed even after setChecked, because a button that was already checked sends no toggle and
    // the fields would keep the values of the previous entry.
    ShowScheduleTime();
    return false;
}

// Refills from the stored entry, not from the fields, so changing the repeat kind drops what was
// typed.
void SchedulerPage::ShowScheduleTime() {
    const INI_SCHEDULE& s = INICopy.Schedule[Entry];
    const bool used = s.Action_type != 0;
    // A free entry is offered the next minute. At 14:05:20 the sum is 14:06:20, shown as 14:06,
    // which still lies ahead once the seconds are dropped.
    const std::tm t = LocalTime(used ? static_cast<std::time_t>(s.Time) : std::time(nullptr) + 60);
    int chosen = -1;
    for (int k = 0; k < 4; ++k)
        if (RepeatButtons[k]->isChecked()) chosen = k;
    for (int k = 0; k < 4; ++k) {
        TimeEdits[k]->setEnabled(k == chosen);
        TimeEdits[k]->clear();
    }
    ComboBoxWeekly->setEnabled(chosen == 2);
    SpinBoxMonthly->setEnabled(chosen == 3);
    // Fields of the kinds not chosen are reset, so no value from an earlier edit shows there.
    if (chosen != 2) ComboBoxWeekly->setCurrentIndex(-1);
    if (chosen != 3) SpinBoxMonthly->setValue(1);
    if (chosen < 0) return;
    if (chosen == 0)
        TimeEdits[0]->setText(Two(t.tm_mday) + u'.' + Two(t.tm_mon + 1) + u'.' +
                              QString::number(t.tm_year + 1900) + u' ' + ClockText(t));
    else
        TimeEdits[chosen]->setText(ClockText(t));
    // Day has two meanings depending on Repeat. A monthly entry with day 15 switched to weekly
    // falls outside 0 to 6 and starts at row 0; the line below lifts a day of 0 to 1.
    if (chosen == 2) ComboBoxWeekly->setCurrentIndex(used && s.Day <= 6 ? s.Day : 0);
    if (chosen == 3) SpinBoxMonthly->setValue(used && s.Day > 1 ? s.Day : 1);
}

unsigned SchedulerPage::TypedTime() const {
    int chosen = -1;
    for (int k = 0; k < 4; ++k)
        if (RepeatButtons[k]->isChecked()) chosen = k;
    if (chosen < 0) return 0;
    const QByteArray text = TimeEdits[chosen]->text().toUtf8();
    if (chosen > 0) return static_cast<unsigned>(ParseTime(text.constData()));
    const int moment = ParseDateTime(text.constData());
    // The sign is tested before the cast, since a negative result would turn into a large moment.
    // Only the one-time kind carries a date and so needs DayExists.
    return moment > 0 && DayExists(text, static_cast<unsigned>(moment))
               ? static_cast<unsigned>(moment)
               : 0;
}

// The callout goes beneath the cover but is not hidden, so its fields keep their contents behind
// the message. ImageCloseSchedulerClick brings it forward again.
void SchedulerPage::RefuseFromCallout(int text) {
    CalloutAddScheduler->stackUnder(ImageBackgroundDisableScheduler);
    Form->ShowPageMessage(PAGE_SCHEDULER, UiText(text), true);
}

// Both refusals come before the first write, so a refused entry stays as it was and the callout
// remains open for correction.
void SchedulerPage::ImageAddSchedulerActionClick() {
    if (ComboBoxSchedulerDevice->currentIndex() < 0) {
        RefuseFromCallout(248);
        return;
    }
    const unsigned time = TypedTime();
    if (time == 0) {
        RefuseFromCallout(283);
        return;
    }
    INI_SCHEDULE& s = INICopy.Schedule[Entry];
    // One-time and daily entries store day 0.
    BYTE repeat = SCHED_ONETIME, day = 0;
    if (RepeatButtons[1]->isChecked()) repeat = SCHED_DAILY;
    if (RepeatButtons[2]->isChecked()) {
        repeat = SCHED_WEEKLY;
        day = static_cast<BYTE>(std::max(ComboBoxWeekly->currentIndex(), 0));
    }
    if (RepeatButtons[3]->isChecked()) {
        repeat = SCHED_MONTHLY;
        day = static_cast<BYTE>(SpinBoxMonthly->value());
    }
    s.Time = time;
    // Row k is stored as k + 1, keeping 0 for free entries: row 2 gives type 3. No choice, -1,
    // counts as row 0. For a new entry this write is what makes it used.
    s.Action_type = static_cast<BYTE>(std::max(ComboBoxScheduledAction->currentIndex(), 0) + 1);
    s.UPS_index = static_cast<WORD>(ComboBoxSchedulerDevice->currentData().toInt());
    s.Repeat = repeat;
    s.Day = day;
    HideCallout();
    FillSchedulerList();
}

void SchedulerPage::AskDeleteSchedule(TListBoxItem* row) {
    if (!row) return;
    ListBoxSchedulerAction->setCurrentItem(row->Item);
    // The question and its answer are separate clicks. The state number tells the confirm handler
    // which question was asked, the item tells it which row.
    Form->MessageState = 7;
    Form->MessageItem = row;
    Form->ShowPageMessage(PAGE_SCHEDULER, UiText(247), false);
}

// The cast gives null when the item is null or no row, and then nothing is deleted.
void SchedulerPage::ImageConfirmSchedulerClick() {
    auto* row = qobject_cast<TListBoxItem*>(Form->MessageItem.data());
    if (Form->MessageState != 7 || !row) return;
    // Cleared before the deletion, so a second confirm does not remove the entry that moved up.
    Form->MessageState = 0;
    // Read before FillSchedulerList destroys the row.
    const int entry = row->UPSIndex;
    // Deleting entry 2 copies 3 to 2, 4 to 3 and so on up to the last. The last is then cleared,
    // as it would otherwise stand in the table twice.
    for (int i = entry; i < MAX_SCHEDULE - 1; ++i) INICopy.Schedule[i] = INICopy.Schedule[i + 1];
    INICopy.Schedule[MAX_SCHEDULE - 1] = INI_SCHEDULE{};
    FillSchedulerList();
}

// The visible callout tells a refusal from the page's other messages, which appear while it is
// hidden.
void SchedulerPage::ImageCloseSchedulerClick() {
    // A refusal from the editor: back to what was typed.
    if (CalloutAddScheduler->isVisible()) CalloutAddScheduler->raise();
}
