/*
 * Edits the jobs in INICopy: which actions an event of a device kind starts, after what delay, at
 * what interval, and with what message and program. PrepareJobsPage offers the kinds of the
 * devices in use; the chosen kind fills the event list, and the chosen row decides which INI_JOB
 * SelectedJob hands to the handlers. Changes to a job go into INICopy as they are made, while the
 * generation delay and the hibernate switch wait for Return. Signals are blocked where filling a
 * control must not store anything, and let through in ActionSwitch, where emptying an edit is
 * meant to reach the handler that stores. Resetting to defaults takes two steps, joined by
 * Form->MessageState.
 */
#include "editor/jobs_page.h"

#include "common/config/device_type.h"
#include "common/folders.h"
#include "editor/device_records.h"
#include "editor/form_setup.h"
#include "editor/number_edit.h"
#include "editor/page_controls.h"
#include "editor/script_window.h"
#include "gui/callout_box.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/text_rule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

namespace {

// One row describes the controls of an action and the INI_JOB fields behind them. The member
// pointers let one set of handlers serve all rows. The same action number indexes this table and
// Actions, so the row order has to follow the ACTION_ values.
struct ActionLook {
    const char* Switch;
    const char* Label;
    int Text;
    const char* DelayLabel;
    const char* Delay;
    WORD INI_JOB::*Flag;
    WORD INI_JOB::*DelayField;
    const char* IntervalLabel; // nullptr: no interval
    const char* Interval;
    WORD INI_JOB::*IntervalField;
};
const ActionLook ActionLooks[] = {
    {"SwitchLogEvent", "LabelLogEvent", 106, "LabelDelayLogEvent", "EditDelayLogEvent",
     &INI_JOB::Log, &INI_JOB::LogDelay, nullptr, nullptr, nullptr},
    {"SwitchLocalMessage", "LabelLocalMessage", 108, "LabelDelayLocalMessage",
     "EditDelayLocalMessage", &INI_JOB::LocalMessage, &INI_JOB::LocalMessageDelay,
     "LabelIntervalLocalMessage", "EditIntervalLocalMessage", &INI_JOB::LocalMessageInterval},
    {"SwitchBroadcastMessage", "LabelBroadcastMessage", 109, "LabelDelayBroadcastMessage",
     "EditDelayBroadcastMessage", &INI_JOB::NetMessage, &INI_JOB::NetMessageDelay,
     "LabelIntervalBroadcastMessage", "EditIntervalBroadcastMessage", &INI_JOB::NetMessageInterval},
    {"SwitchExecuteFile", "LabelExecuteFile", 107, "LabelDelayExecuteFile", "EditDelayExecuteFile",
     &INI_JOB::Execute, &INI_JOB::ExecuteDelay, "LabelIntervalExecuteFile",
     "EditIntervalExecuteFile", &INI_JOB::ExecuteInterval},
    {"SwitchSystemShutdown", "LabelSystemShutdown", 110, "LabelDelaySystemShutdown",
     "EditDelaySystemShutdown", &INI_JOB::Shutdown, &INI_JOB::ShutdownDelay, nullptr, nullptr,
     nullptr},
    {"SwitchEmail", "LabelEmail", 111, "LabelDelayEmail", "EditDelayEmail", &INI_JOB::Email,
     &INI_JOB::EmailDelay, nullptr, nullptr, nullptr},
    {"SwitchSMS", "LabelSMS", 112, "LabelDelaySMS", "EditDelaySMS", &INI_JOB::SMS,
     &INI_JOB::SMSDelay, nullptr, nullptr, nullptr},
};

// Stands for no chosen device type. It must be tested for before a kind is cast to JOBKIND or used
// to look up a list.
constexpr int NO_KIND = -1;
// A program path: the field less its terminating zero and the byte the agent keeps free.
constexpr int PATH_LIMIT = 254;
// The name is joined straight onto DataFolder() with no separator between, so the folder has to
// end in one.
constexpr const char* SCRIPT_FILE = "ups_shut.bat";

QString Number(unsigned value) {
    return QString::number(value);
}

} // namespace

// The page entry of the form must already hold its Layer, Return and Confirm. The form is also the
// QObject parent and deletes this page with itself.
JobsPage::JobsPage(TFormSetup* form) : QObject(form), Form(form) {
    Build(form->Pages[PAGE_JOBS].Layer);
    const PageControls& c = form->Pages[PAGE_JOBS];
    form->OnClick(c.Return, [this] { ImageReturnJobsClick(); });
    form->OnClick(c.Confirm, [this] { ImageConfirmJobsClick(); });
}

void JobsPage::Build(QWidget* layer) {
    BuildEventPart(layer);
    BuildActionPart(layer);
    BuildShutdownPart(layer);
}

void JobsPage::BuildEventPart(QWidget* layer) {
    TextTable& texts = Form->Texts;
    auto* box = MakeControl<QGroupBox>(layer, "GroupBoxEvent", {20, 10, 300, 536});
    box->setTitle(QStringLiteral("Event configuration"));
    texts.AddText(box, 104);
    LabelGenerationDelay = MakeControl<QLabel>(box, "LabelGenerationDelay", {14, 28, 200, 24});
    LabelGenerationDelay->setText(QStringLiteral("Generation event delay (sec)"));
    texts.AddText(LabelGenerationDelay, 312);
    EditGenerationDelay = MakeControl<QLineEdit>(box, "EditGenerationDelay", {220, 28, 66, 24});
    // The limit is that of a byte because Return stores the number in DelayOfAlarm as a BYTE; the
    // delays of the single actions are WORDs and get the wider limit.
    LimitNumberEdit(EditGenerationDelay, BYTE_NUMBER_MAX);
    SwitchDisableAllJobs = MakeControl<QCheckBox>(box, "SwitchDisableAllJobs", {14, 60, 24, 24});
    texts.AddText(MakeControl<QLabel>(box, "LabelDisableAllJobs", {46, 60, 240, 24}), 78);
    connect(SwitchDisableAllJobs, &QCheckBox::toggled, this,
            [this] { Form->Guarded([this] { SwitchDisableAllJobsSwitch(); }); });
    ComboBoxDeviceType = MakeControl<QComboBox>(box, "ComboBoxDeviceType", {14, 96, 272, 26});
    connect(ComboBoxDeviceType, &QComboBox::currentIndexChanged, this,
            [this] { Form->Guarded([this] { ComboBoxDeviceTypeChange(); }); });
    ListBoxEvent = MakeControl<QListWidget>(box, "ListBoxEvent", {14, 130, 272, 392});
    connect(ListBoxEvent, &QListWidget::currentRowChanged, this,
            [this] { Form->Guarded([this] { ListBoxEventClick(); }); });
}

void JobsPage::BuildActionPart(QWidget* layer) {
    TextTable& texts = Form->Texts;
    auto* box = MakeControl<QGroupBox>(layer, "GroupBoxAction", {334, 10, 396, 376});
    box->setTitle(QStringLiteral("Action configuration"));
    texts.AddText(box, 103);
    // Rows are 34 apart: the first starts at 28, the seventh at 28 + 6 * 34 = 232 and ends at 256,
    // just above the message line at 270. An eighth would run into it.
    for (int a = 0; a < ACTION_COUNT; ++a) AddActionRow(box, a, 28 + a * 34);

    LabelMessage = MakeControl<QLabel>(box, "LabelMessage", {12, 270, 90, 24});
    texts.AddText(LabelMessage, 101);
    EditMessage = MakeControl<QLineEdit>(box, "EditMessage", {104, 270, 284, 24});
    connect(EditMessage, &QLineEdit::textChanged, this,
            [this] { Form->Guarded([this] { EditMessageChange(); }); });
    ImageDefault = MakeCommandImage(box, "ImageDefault", "cmd_refresh", {276, 316});
    texts.AddHint(ImageDefault, 116);
    // State 5 resets the chosen event alone and 6 its whole list; ImageConfirmJobsClick tells the
    // two apart by these numbers.
    Form->OnClick(ImageDefault, [this] { AskDefault(5); });
    ImageDefaultAll = MakeCommandImage(box, "ImageDefaultAll", "cmd_clear", {336, 316});
    texts.AddHint(ImageDefaultAll, 117);
    Form->OnClick(ImageDefaultAll, [this] { AskDefault(6); });

    // The box hangs on the layer, not on the group, and starts at 386 where the group ends (10 +
    // 376). ActionSwitch shows it while the execute switch is on.
    CalloutExecuteFile = MakeControl<CalloutBox>(layer, "CalloutExecuteFile", {334, 386, 396, 72});
    CalloutExecuteFile->SetCalloutPosition(CalloutBox::Side::Top);
    CalloutExecuteFile->SetCalloutOffset(20);
    CalloutExecuteFile->SetColor(QColor(0xE0, 0xF4, 0xFD));
    auto* file = MakeControl<QLabel>(CalloutExecuteFile, "LabelFileExecute", {10, 30, 50, 24});
    file->setText(QStringLiteral("File"));
    texts.AddText(file, 105);
    EditExecuteFile =
        MakeControl<QLineEdit>(CalloutExecuteFile, "EditExecuteFile", {60, 30, 270, 24});
    connect(EditExecuteFile, &QLineEdit::textChanged, this,
            [this] { Form->Guarded([this] { EditExecuteFileChange(); }); });
    auto* browse =
        MakeCommandImage(CalloutExecuteFile, "ImageFolderExecuteFile", "cmd_browse", {340, 18});
    texts.AddHint(browse, 523);
    Form->OnClick(browse, [this] { ImageFolderExecuteFileClick(); });
    CalloutExecuteFile->hide();
}

void JobsPage::AddActionRow(QWidget* box, int action, int top) {
    const ActionLook& look = ActionLooks[action];
    TextTable& texts = Form->Texts;
    ActionControls& row = Actions[action];
    row.Switch = MakeControl<QCheckBox>(box, look.Switch, {12, top, 24, 24});
    row.Label = MakeControl<QLabel>(box, look.Label, {42, top, 150, 24});
    texts.AddText(row.Label, look.Text);
    row.DelayLabel = MakeControl<QLabel>(box, look.DelayLabel, {196, top, 40, 24});
    // Slot 113 also names the SMS tab: the unit stays as designed.
    row.DelayLabel->setText(QStringLiteral("D(s)"));
    row.Delay = MakeControl<QLineEdit>(box, look.Delay, {236, top, 56, 24});
    LimitNumberEdit(row.Delay, WORD_NUMBER_MAX);
    // textChanged also fires when the program sets the text, which ActionSwitch relies on to store
    // the 0 of an emptied edit. The action number is captured by value because the handler
    // outlives this call.
    connect(row.Delay, &QLineEdit::textChanged, this, [this, action] {
        Form->Guarded([this, action] {
            NumberChange(Actions[action].Delay, ActionLooks[action].DelayField);
        });
    });
    // Actions without an interval get no interval controls, and their IntervalField is null. Other
    // methods test row.Interval before they touch it, and the handler that uses the field is
    // connected in this branch alone.
    if (look.IntervalLabel) {
        row.IntervalLabel = MakeControl<QLabel>(box, look.IntervalLabel, {298, top, 34, 24});
        row.IntervalLabel->setText(QStringLiteral("I(s)"));
        texts.AddText(row.IntervalLabel, 114);
        row.Interval = MakeControl<QLineEdit>(box, look.Interval, {332, top, 56, 24});
        LimitNumberEdit(row.Interval, WORD_NUMBER_MAX);
        connect(row.Interval, &QLineEdit::textChanged, this, [this, action] {
            Form->Guarded([this, action] {
                NumberChange(Actions[action].Interval, ActionLooks[action].IntervalField);
            });
        });
    }
    connect(row.Switch, &QCheckBox::toggled, this,
            [this, action] { Form->Guarded([this, action] { ActionSwitch(action); }); });
}

void JobsPage::BuildShutdownPart(QWidget* layer) {
    TextTable& texts = Form->Texts;
    auto* box = MakeControl<QGroupBox>(layer, "GroupBoxJobsSystemShutdown", {334, 462, 390, 84});
    box->setTitle(QStringLiteral("System shutdown"));
    texts.AddText(box, 158);
    auto* script = MakeCommandImage(box, "ImageEditScript", "cmd_detail", {8, 26});
    Form->OnClick(script, [this] { ImageEditScriptClick(); });
    auto* scriptLabel = MakeControl<QLabel>(box, "LabelEditScript", {62, 20, 170, 60});
    scriptLabel->setWordWrap(true);
    scriptLabel->setText(QStringLiteral(
        "EDIT SCRIPT NOTE: incorrect commands may not provide successfully shutdown!"));
    texts.AddText(scriptLabel, 74);
    // No handler is connected: the state is read when Return is clicked.
    SwitchHibernate = MakeControl<QCheckBox>(box, "SwitchHibernate", {240, 38, 24, 24});
    auto* hibernate = MakeControl<QLabel>(box, "LabelHibernate", {268, 26, 116, 48});
    hibernate->setWordWrap(true);
    texts.AddText(hibernate, 76);
}

// Must run before PrepareJobsPage, which ends by writing the state of SwitchDisableAllJobs into
// INICopy; a switch not yet filled would overwrite the stored setting. The blocker keeps that same
// handler from running here.
void JobsPage::FillGeneralSettings() {
    const QSignalBlocker quiet(SwitchDisableAllJobs);
    SwitchDisableAllJobs->setChecked(INICopy.System.DisableJobs != 0);
    SwitchHibernate->setChecked(INICopy.System.HibernateSupport != 0);
}

// The counts serve as yes or no: one STS and two CBX devices give the items 395, 346 and 299, once
// each. Entries not in use are skipped, and the four UPS types share one item.
void JobsPage::PrepareJobsPage() {
    int ups = 0, sts = 0, dbx = 0, cbx = 0;
    for (const INI_UPS& u : INICopy.UPS) {
        if (!EntryUsed(u.Name)) continue;
        switch (GetDeviceType(u.Type)) {
        case DEVTYPE_MORVA:
        case DEVTYPE_KELTA:
        case DEVTYPE_KAVOR:
        case DEVTYPE_MORVA_LONG:
            ++ups;
            break;
        case DEVTYPE_STS:
            ++sts;
            break;
        case DEVTYPE_DBX:
            ++dbx;
            break;
        case DEVTYPE_CBX:
            ++cbx;
            break;
        default:
            break;
        }
    }
    {
        // The items carry their list: a language may name two lists alike.
        const QSignalBlocker quiet(ComboBoxDeviceType);
        ComboBoxDeviceType->clear();
        if (ups) ComboBoxDeviceType->addItem(UiText(345), JOBKIND_UPS);
        if (sts) ComboBoxDeviceType->addItem(UiText(395), JOBKIND_STS);
        if (dbx) ComboBoxDeviceType->addItem(UiText(396), JOBKIND_DBX);
        // A CBX brings two items, one for the UPS list and one for its own. If there are UPS
        // devices too, items 345 and 346 both lead to the same UPS jobs.
        if (cbx) {
            ComboBoxDeviceType->addItem(UiText(346), JOBKIND_UPS);
            ComboBoxDeviceType->addItem(UiText(299), JOBKIND_CBX);
        }
        // A combo box selects the first item added to an empty one, so the choice is taken back
        // here to let the user start with none.
        ComboBoxDeviceType->setCurrentIndex(-1);
    }
    // The signals were blocked above, so the event list is brought into step by hand.
    ComboBoxDeviceTypeChange();
    SwitchDisableAllJobsSwitch();
}

int JobsPage::SelectedKind() const {
    if (ComboBoxDeviceType->currentIndex() < 0) return NO_KIND;
    return ComboBoxDeviceType->currentData().toInt();
}

// The pointer leads into INICopy, so writing through it is the store. It is null without a kind or
// a row, or with a row beyond the list; the handlers ask again each time and do nothing on null.
INI_JOB* JobsPage::SelectedJob() const {
    const int kind = SelectedKind();
    const int event = ListBoxEvent->currentRow();
    if (kind == NO_KIND || event < 0 || event >= JobListOf(static_cast<JOBKIND>(kind)).Length)
        return nullptr;
    return &JobsOf(INICopy, static_cast<JOBKIND>(kind))[event];
}

void JobsPage::ComboBoxDeviceTypeChange() {
    {
        // Clearing the list changes its current row, which would otherwise run ListBoxEventClick
        // in the middle of the rebuild.
        const QSignalBlocker quiet(ListBoxEvent);
        ListBoxEvent->clear();
    }
    // Another list shows nothing of the event chosen before.
    ResetJobActions();
    const int kind = SelectedKind();
    ListBoxEvent->setEnabled(kind != NO_KIND);
    if (kind == NO_KIND) return;
    const QSignalBlocker quiet(ListBoxEvent);
    const JOBKIND k = static_cast<JOBKIND>(kind);
    for (int i = 0; i < JobListOf(k).Length; ++i)
        ListBoxEvent->addItem(UiText(EventNameSlot(k, i)));
    // With no current row, a click on the first event is a change from -1 to 0 and raises
    // currentRowChanged. Were row 0 current already, that click would raise nothing and the event
    // would stay unshown.
    ListBoxEvent->setCurrentRow(-1);
}

// Empties and disables the controls of the action part without storing. The blockers matter:
// NumberChange reads an empty edit as 0, so an unblocked clear could wipe the delays of a selected
// job.
void JobsPage::ResetJobActions() {
    for (ActionControls& row : Actions) {
        {
            const QSignalBlocker quiet(row.Switch);
            row.Switch->setChecked(false);
        }
        row.Switch->setEnabled(false);
        row.Label->setEnabled(false);
        row.DelayLabel->setEnabled(false);
        const QSignalBlocker quietDelay(row.Delay);
        row.Delay->clear();
        row.Delay->setEnabled(false);
        if (row.Interval) {
            row.IntervalLabel->setEnabled(false);
            const QSignalBlocker quietInterval(row.Interval);
            row.Interval->clear();
            row.Interval->setEnabled(false);
        }
    }
    CalloutExecuteFile->hide();
    {
        const QSignalBlocker quiet(EditExecuteFile);
        EditExecuteFile->clear();
    }
    LabelMessage->setEnabled(false);
    {
        const QSignalBlocker quiet(EditMessage);
        EditMessage->clear();
    }
    EditMessage->setEnabled(false);
    ImageDefault->hide();
    ImageDefaultAll->hide();
}

// Shows the selected job in two passes: first the switches and the message, quietly, then
// ActionSwitch for each action, which fills the edits that depend on its switch.
void JobsPage::ListBoxEventClick() {
    INI_JOB* job = SelectedJob();
    if (!job) return;
    const JOBKIND kind = static_cast<JOBKIND>(SelectedKind());
    const int event = ListBoxEvent->currentRow();
    for (int a = 0; a < ACTION_COUNT; ++a) {
        ActionControls& row = Actions[a];
        const bool shutdown = a == ACTION_SHUTDOWN;
        // Shutdown can be chosen just for the events that IsShutdownEvent allows; the other
        // actions are open to each event.
        const bool allowed = !shutdown || IsShutdownEvent(kind, event);
        row.Switch->setEnabled(allowed);
        row.Label->setEnabled(allowed);
        // toggled fires on a change alone. If two events both have logging on, moving between them
        // would raise nothing and leave the first one's delay on show, so the switches are set
        // quietly and ActionSwitch is called for each row below.
        const QSignalBlocker quiet(row.Switch);
        row.Switch->setChecked(allowed && (*job).*ActionLooks[a].Flag != 0);
    }
    {
        const QSignalBlocker quiet(EditMessage);
        EditMessage->setText(QString::fromUtf8(job->Message));
    }
    // As the switches would: delays shown, or emptied and stored as 0 for an action that is off.
    for (int a = 0; a < ACTION_COUNT; ++a) ActionSwitch(a);
    ImageDefault->show();
    ImageDefaultAll->show();
    LabelMessage->setEnabled(true);
    EditMessage->setEnabled(true);
}

// Stores the state of one switch in the selected job and brings the controls that depend on it
// into line. It serves both a user's click and the filling of the page, where it writes back what
// it has just read.
void JobsPage::ActionSwitch(int action) {
    INI_JOB* job = SelectedJob();
    if (!job) return;
    const JOBKIND kind = static_cast<JOBKIND>(SelectedKind());
    const int event = ListBoxEvent->currentRow();
    const ActionLook& look = ActionLooks[action];
    ActionControls& row = Actions[action];
    // The shutdown switch acts on the UPS list alone.
    if (action == ACTION_SHUTDOWN && kind != JOBKIND_UPS) return;
    const bool on = row.Switch->isChecked();
    (*job).*look.Flag = on ? 1 : 0;
    row.DelayLabel->setEnabled(on);
    row.Delay->setEnabled(on);
    // Switched on, the edit shows the stored delay. Switched off, a delay of 30 turns into an
    // empty text, NumberChange stores that as 0, and switching on again shows 0.
    row.Delay->setText(on ? Number((*job).*look.DelayField) : QString());
    if (row.Interval) {
        // The interval needs both the action switched on and an event that repeats; otherwise its
        // edit is emptied and disabled.
        const bool interval = on && IsRepeatingEvent(kind, event);
        row.IntervalLabel->setEnabled(interval);
        row.Interval->setEnabled(interval);
        row.Interval->setText(interval ? Number((*job).*look.IntervalField) : QString());
    }
    if (action == ACTION_EXECUTE) {
        // The path behaves like the delay: emptying a filled edit runs EditExecuteFileChange, so
        // switching the action off drops the path from the job.
        CalloutExecuteFile->setVisible(on);
        EditExecuteFile->setEnabled(on);
        EditExecuteFile->setText(on ? QString::fromUtf8(job->File) : QString());
    }
}

// Runs at each change of the text, so typing 300 stores 3, 30 and 300 in turn. The member pointer
// says which delay or interval of the selected job is meant.
void JobsPage::NumberChange(QLineEdit* edit, WORD INI_JOB::*field) {
    INI_JOB* job = SelectedJob();
    if (!job) return;
    const QString text = edit->text();
    if (text.isEmpty()) {
        (*job).*field = 0;
        return;
    }
    const std::optional<int> value = ReadBoundedNumber(text, WORD_NUMBER_MAX);
    if (!value) {
        // The field keeps what it had.
        Form->ShowPageMessage(PAGE_JOBS, NumberRangeMessage(text, WORD_NUMBER_MAX), true);
        return;
    }
    (*job).*field = static_cast<WORD>(*value);
}

void JobsPage::EditExecuteFileChange() {
    INI_JOB* job = SelectedJob();
    if (!job) return;
    const QString text = EditExecuteFile->text();
    // The limit counts UTF-8 bytes, not characters: 127 letters of two bytes make 254 and pass,
    // 128 make 256 and are refused. On refusal the job keeps the last path that was stored.
    if (text.toUtf8().size() > PATH_LIMIT) {
        Form->ShowPageMessage(
            PAGE_JOBS,
            QStringLiteral("A program path may be at most %1 bytes long.").arg(PATH_LIMIT), true);
        return;
    }
    Form->StoreTextEdit(PAGE_JOBS, EditExecuteFile, job->File, sizeof job->File);
}

void JobsPage::EditMessageChange() {
    if (INI_JOB* job = SelectedJob())
        Form->StoreTextEdit(PAGE_JOBS, EditMessage, job->Message, sizeof job->Message);
}

void JobsPage::ImageFolderExecuteFileClick() {
    if (!SelectedJob()) return;
    // The chosen path is put into the edit rather than the job, so it passes through
    // EditExecuteFileChange and its length check like a typed one.
    ChooseProgramFile(EditExecuteFile, [this](const QString& path) {
        Form->Guarded([this, path] { EditExecuteFile->setText(path); });
    });
}

// Asks before resetting and changes no job itself. The state is what ImageConfirmJobsClick later
// acts on.
void JobsPage::AskDefault(int state) {
    if (!SelectedJob()) return;
    Form->MessageState = state;
    Form->ShowPageMessage(PAGE_JOBS, UiText(284), false);
}

void JobsPage::ImageConfirmJobsClick() {
    INI_JOB* job = SelectedJob();
    // A confirmation counts just in the states set by AskDefault; in any other state the click is
    // ignored.
    if (!job || (Form->MessageState != 5 && Form->MessageState != 6)) return;
    const JOBKIND kind = static_cast<JOBKIND>(SelectedKind());
    if (Form->MessageState == 5) {
        SetDefaultJob(*job, ListBoxEvent->currentRow(), kind);
    } else {
        INI_JOB* jobs = JobsOf(INICopy, kind);
        for (int i = 0; i < JobListOf(kind).Length; ++i) SetDefaultJob(jobs[i], i, kind);
    }
    // Clearing the state keeps a second click on Confirm from resetting the jobs again.
    Form->MessageState = 0;
    // The job was changed behind the controls, so the event is shown anew; otherwise the page
    // would go on displaying the old values.
    ListBoxEventClick();
}

void JobsPage::SwitchDisableAllJobsSwitch() {
    const bool disabled = SwitchDisableAllJobs->isChecked();
    INICopy.System.DisableJobs = disabled ? 1 : 0;
    LabelGenerationDelay->setEnabled(!disabled);
    EditGenerationDelay->setEnabled(!disabled);
    // The agent also debounces device states by the delay: it stays what it was.
    EditGenerationDelay->setText(Number(INICopy.System.DelayOfAlarm));
    // setCurrentIndex raises no signal if nothing was chosen, so the change handler is also called
    // directly. Without a kind SelectedJob returns null, which keeps the jobs from being edited
    // while they are disabled.
    ComboBoxDeviceType->setCurrentIndex(-1);
    ComboBoxDeviceTypeChange();
    ComboBoxDeviceType->setEnabled(!disabled);
}

void JobsPage::ImageEditScriptClick() {
    // The editor runs as root: a window of its own, never a desktop program on the file.
    if (!ScriptEditor) ScriptEditor = new ScriptWindow(DataFolder() + SCRIPT_FILE, Form);
    ScriptEditor->show();
    // The window is made once and then reused, so it may already be open behind others; show alone
    // would not bring it to the front.
    ScriptEditor->raise();
    ScriptEditor->activateWindow();
}

// Jobs are in INICopy by now, which leaves the delay and the hibernate switch. The delay is
// checked first: if it is refused, neither value is stored and the page stays open.
void JobsPage::ImageReturnJobsClick() {
    const QString text = EditGenerationDelay->text();
    const std::optional<int> delay = ReadBoundedNumber(text, BYTE_NUMBER_MAX);
    if (!delay) {
        Form->ShowPageMessage(PAGE_JOBS, NumberRangeMessage(text, BYTE_NUMBER_MAX), true);
        return;
    }
    INICopy.System.DelayOfAlarm = static_cast<BYTE>(*delay);
    INICopy.System.HibernateSupport = SwitchHibernate->isChecked() ? 1 : 0;
    Form->TurnBack(PAGE_JOBS);
}
