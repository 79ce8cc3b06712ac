/*
 * Edits the events of one parallel group: an event joins a message and a set of conditions to the
 * actions that follow. Open points the page at a group inside INICopy, and CurrentEvent names the
 * slot that the condition rows and the action panel stand for. A click on a tree item or on the
 * new-event button loads a slot into the controls, and CheckAndStore writes it back only once the
 * whole entry has passed its checks. Deleting asks first and then closes the gap. Leaving keeps
 * INICopy as edited, except that Return first restores the form's snapshot.
 */
#include "editor/group_events_page.h"

#include "configui/combo_texts.h"
#include "editor/device_records.h"
#include "editor/form_setup.h"
#include "editor/number_edit.h"
#include "editor/page_controls.h"
#include "gui/callout_box.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"
#include "gui/text_rule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <cstring>

namespace {

// Describes one action row, so that building, showing and storing can loop over the same table
// through pointers to members. ACTION_SHUTDOWN and ACTION_EXECUTE are used as indexes into that
// table, so its order and those constants must change together.
struct ActionLook {
    const char* Part; // the names' common part: Switch..., Label..., EditParallelGroupDelay...
    int Text;
    // Stored as 1 when the switch is on and 0 when it is off.
    WORD INI_JOB::*Flag;
    WORD INI_JOB::*DelayField; // nullptr: no delay
    // nullptr: no interval, and no interval controls are built for the row.
    WORD INI_JOB::*IntervalField;
};
// In the order the store writes them.
const ActionLook ActionLooks[] = {
    {"LogEvent", 106, &INI_JOB::Log, &INI_JOB::LogDelay, nullptr},
    {"LocalMessage", 108, &INI_JOB::LocalMessage, &INI_JOB::LocalMessageDelay,
     &INI_JOB::LocalMessageInterval},
    {"BroadcastMessage", 109, &INI_JOB::NetMessage, &INI_JOB::NetMessageDelay,
     &INI_JOB::NetMessageInterval},
    {"Email", 111, &INI_JOB::Email, &INI_JOB::EmailDelay, nullptr},
    {"SMS", 112, &INI_JOB::SMS, &INI_JOB::SMSDelay, nullptr},
    {"SystemShutdown", 110, &INI_JOB::Shutdown, nullptr, nullptr},
    {"FileExecute", 107, &INI_JOB::Execute, &INI_JOB::ExecuteDelay, &INI_JOB::ExecuteInterval},
};

// Condition types 23 and 24 weigh the group's load against its level of redundancy.
constexpr int FIRST_REDUNDANCY_ITEM = 22;
// Position in the quantifier combo. LoadParallelEventRow and CheckAndStore use the same positions
// as plain numbers, so the order of the combo's items is part of the stored format.
constexpr int QUANTIFIER_ALL = 3;
// Priority packs quantifier and count into one number: 3 is combo item 0 with count 3, 103 is item
// 1 with count 3. A bare count must therefore not exceed 100, and 100 plus a count must stay below
// 254.
constexpr WORD AT_LEAST = 100;
// Stands for combo item 2, which has no count.
constexpr WORD ALL_BUT_ONE = 254;
// Stands for combo item 3, which has no count.
constexpr WORD ALL_MEMBERS = 255;
// Counted in UTF-8 bytes, not characters: a letter such as ü uses two of them.
constexpr int PATH_LIMIT = 254;
// A shown condition lacks its event or its quantifier.
constexpr int INCOMPLETE_CONDITION_TEXT = 562;
// Kept in the group's own tree item, where the event items keep their slot. Slots start at 0, so
// the two can't clash.
constexpr int NO_EVENT = -1;

// Builds object names such as EditParallelGroupDelayEmail from a prefix and the part in
// ActionLooks.
QString Name(const char* prefix, const char* part) {
    return QString::fromLatin1(prefix) + QString::fromLatin1(part);
}

} // namespace

// The form must have built the layer of PAGE_PARALLELJOBS with its Return and Confirm buttons
// before this page is made, since all three are used here. Passing the form as QObject parent ties
// the page's lifetime to it.
GroupEventsPage::GroupEventsPage(TFormSetup* form) : QObject(form), Form(form) {
    Build(form->Pages[PAGE_PARALLELJOBS].Layer);
    const PageControls& c = form->Pages[PAGE_PARALLELJOBS];
    // Return throws away this visit's changes without asking.
    form->OnClick(c.Return, [this] {
        // Puts back all of INICopy, so events stored or deleted during the visit are undone as
        // well. This has to come before Leave, which starts the fade back to the device list.
        std::memcpy(&INICopy, &Form->PageSnapshot, sizeof INICopy);
        Leave();
    });
    // The message panel's Confirm has one use on this page: agreeing to delete an event.
    form->OnClick(c.Confirm, [this] { ImageConfirmParallelJobsClick(); });
}

void GroupEventsPage::Build(QWidget* layer) {
    auto* heading = MakeControl<QLabel>(layer, "LabelConfiguratedParallelJobs", {20, 6, 700, 28});
    heading->setFont(PixelFont(QStringLiteral("Tahoma"), 18, true));
    Form->Texts.AddText(heading, 301);
    BuildEventList(layer);
    auto* setup = MakeControl<QGroupBox>(layer, "GroupBoxParallelJobsSetup", {276, 36, 454, 516});
    Form->Texts.AddText(setup, 160);
    BuildConditions(setup);
    BuildActions(setup);
    auto* save = MakeCommandImage(layer, "ImageSaveParallelJobs", "cmd_save", {736, 434});
    Form->Texts.AddHint(save, 520);
    // Needs no copying, because accepted events are already in INICopy. Input still open in the
    // controls goes in only through ImageAddEvent.
    Form->OnClick(save, [this] { Leave(); });
}

void GroupEventsPage::BuildEventList(QWidget* layer) {
    TextTable& texts = Form->Texts;
    auto* box = MakeControl<QGroupBox>(layer, "GroupBoxParallelGroupEvent", {14, 36, 254, 330});
    texts.AddText(box, 163);
    TreeViewParallelGroupEvent =
        MakeControl<QTreeWidget>(box, "TreeViewParallelGroupEvent", {8, 24, 238, 236});
    TreeViewParallelGroupEvent->setHeaderHidden(true);
    // itemClicked reports mouse clicks only, so selecting or clearing items from code doesn't load
    // an event.
    connect(TreeViewParallelGroupEvent, &QTreeWidget::itemClicked, this,
            [this] { Form->Guarded([this] { TreeViewParallelGroupEventClick(); }); });
    ImageNewEvent = MakeCommandImage(box, "ImageNewEvent", "cmd_add", {8, 270});
    texts.AddHint(ImageNewEvent, 519);
    Form->OnClick(ImageNewEvent, [this] { ImageNewEventClick(); });
    ImageAddEvent = MakeCommandImage(box, "ImageAddEvent", "cmd_confirm", {68, 270});
    texts.AddHint(ImageAddEvent, 520);
    Form->OnClick(ImageAddEvent, [this] { ImageAddEventClick(); });
    ImageCancelEvent = MakeCommandImage(box, "ImageCancelEvent", "cmd_close", {128, 270});
    texts.AddHint(ImageCancelEvent, 521);
    Form->OnClick(ImageCancelEvent, [this] { ImageCancelEventClick(); });
    TreeViewParallelJobs =
        MakeControl<QTreeWidget>(layer, "TreeViewParallelJobs", {14, 374, 254, 176});
    TreeViewParallelJobs->setHeaderHidden(true);
}

void GroupEventsPage::BuildConditions(QWidget* box) {
    for (int r = 0; r < CONDITIONS; ++r) {
        // Rows start at 24, 56, 88 and so on. Six fit above the action panel at 222; a seventh
        // would start at 216 and run into it.
        const int top = 24 + r * 32;
        const QString k = QString::number(r + 1);
        ConditionRow& row = Rows[r];
        row.Label = new QLabel(box);
        row.Label->setObjectName(QStringLiteral("LabelEvent") + k);
        row.Label->setGeometry(8, top, 76, 26);
        Form->Texts.AddText(row.Label, 212 + r);
        row.Type = new QComboBox(box);
        row.Type->setObjectName(QStringLiteral("ComboBoxEvent") + k);
        row.Type->setGeometry(86, top, 164, 26);
        Form->Texts.AddCombo(row.Type, FillEventCombo);
        row.Quantifier = new QComboBox(box);
        row.Quantifier->setObjectName(QStringLiteral("ComboBoxPriorityEvent") + k);
        row.Quantifier->setGeometry(254, top, 120, 26);
        Form->Texts.AddCombo(row.Quantifier, FillPriorityCombo);
        row.Count = new QSpinBox(box);
        row.Count->setObjectName(QStringLiteral("SpinBoxEvent") + k);
        row.Count->setGeometry(378, top, 44, 26);
        // Only a starting range: QuantifierChange narrows the maximum to the members the group
        // really has.
        row.Count->setRange(1, MAX_GROUP_UPS);
        row.Image =
            MakeAddRemoveImage(box, QStringLiteral("ImageAddRemoveEvent") + k, {424, top - 3});
        row.Image->resize(26, 26);
        // The lambdas catch the row's index, so one pair of handlers serves all rows. Filling and
        // moving rows rely on these signals too, not just the user's choices.
        connect(row.Type, &QComboBox::currentIndexChanged, this,
                [this, r] { Form->Guarded([this, r] { TypeChange(r); }); });
        connect(row.Quantifier, &QComboBox::currentIndexChanged, this,
                [this, r] { Form->Guarded([this, r] { QuantifierChange(r); }); });
        Form->OnClick(row.Image, [this, r] { AddRemoveClick(r); });
    }
}

void GroupEventsPage::BuildActions(QWidget* box) {
    TextTable& texts = Form->Texts;
    PanelParallelGroupAction =
        MakeControl<QWidget>(box, "PanelParallelGroupAction", {8, 222, 438, 288});
    QWidget* panel = PanelParallelGroupAction;
    texts.AddText(MakeControl<QLabel>(panel, "LabelParallelGroupMessage", {0, 0, 90, 26}), 101);
    EditParallelGroupMessage =
        MakeControl<QLineEdit>(panel, "EditParallelGroupMessage", {94, 0, 340, 26});
    for (int a = 0; a < ACTION_COUNT; ++a) {
        const ActionLook& look = ActionLooks[a];
        const int top = 32 + a * 30;
        ActionControls& row = Actions[a];
        row.Switch = new QCheckBox(panel);
        row.Switch->setObjectName(Name("SwitchParallelGroup", look.Part));
        row.Switch->setGeometry(0, top, 24, 24);
        row.Label = new QLabel(panel);
        row.Label->setObjectName(Name("LabelParallelGroup", look.Part));
        row.Label->setGeometry(28, top, 150, 24);
        texts.AddText(row.Label, look.Text);
        // Rows without a delay or interval get no controls for it. ActionSwitch and CheckAndStore
        // test the control pointers before use for this reason.
        if (look.DelayField) {
            row.DelayLabel = new QLabel(panel);
            row.DelayLabel->setObjectName(Name("LabelParallelGroupDelay", look.Part));
            row.DelayLabel->setGeometry(182, top, 36, 24);
            // Slot 113 also names the SMS tab: the unit stays as designed.
            row.DelayLabel->setText(QStringLiteral("D(s)"));
            row.Delay = new QLineEdit(panel);
            row.Delay->setObjectName(Name("EditParallelGroupDelay", look.Part));
            row.Delay->setGeometry(218, top, 60, 24);
            LimitNumberEdit(row.Delay, WORD_NUMBER_MAX);
        }
        if (look.IntervalField) {
            row.IntervalLabel = new QLabel(panel);
            row.IntervalLabel->setObjectName(Name("LabelParallelGroupInterval", look.Part));
            row.IntervalLabel->setGeometry(286, top, 30, 24);
            row.IntervalLabel->setText(QStringLiteral("I(s)"));
            texts.AddText(row.IntervalLabel, 114);
            row.Interval = new QLineEdit(panel);
            row.Interval->setObjectName(Name("EditParallelGroupInterval", look.Part));
            row.Interval->setGeometry(318, top, 60, 24);
            LimitNumberEdit(row.Interval, WORD_NUMBER_MAX);
        }
        // The system shutdown has nothing to show: no delay on this page.
        if (a != ACTION_SHUTDOWN)
            connect(row.Switch, &QCheckBox::toggled, this,
                    [this, a] { Form->Guarded([this, a] { ActionSwitch(a); }); });
    }
    // Sits right under the last action row: row 6 starts at 32 + 6 * 30 = 212 and ends at 236, the
    // callout starts at 242. Another action would need the callout and the panel's height moved.
    CalloutPanelParallelGroupFileExecute =
        MakeControl<CalloutBox>(panel, "CalloutPanelParallelGroupFileExecute", {0, 242, 438, 46});
    CalloutPanelParallelGroupFileExecute->SetCalloutPosition(CalloutBox::Side::Top);
    CalloutPanelParallelGroupFileExecute->SetColor(QColor(0xE0, 0xF4, 0xFD));
    QWidget* callout = CalloutPanelParallelGroupFileExecute;
    texts.AddText(
        MakeControl<QLabel>(callout, "LabelParallelGroupFilePathExecute", {6, 14, 50, 26}), 105);
    EditParallelGroupFilePathExecute =
        MakeControl<QLineEdit>(callout, "EditParallelGroupFilePathExecute", {58, 14, 336, 26});
    auto* browse = new PictureButton(callout);
    browse->setObjectName(QStringLiteral("ImageParallelGroupFilePathExecute"));
    browse->setGeometry(402, 12, 30, 30);
    browse->setCursor(Qt::PointingHandCursor);
    browse->SetPicture(RenderPicture(QStringLiteral("cmd_browse"), {30, 30}));
    browse->SetHoverPicture(
        RenderPicture(QStringLiteral("cmd_browse"), {30, 30}, ArgbColor(COLOR_BYPASS)));
    texts.AddHint(browse, 523);
    Form->OnClick(browse, [this] {
        // The chosen path only fills the edit. It reaches the job when CheckAndStore accepts the
        // event.
        ChooseProgramFile(EditParallelGroupFilePathExecute, [this](const QString& path) {
            Form->Guarded([this, path] { EditParallelGroupFilePathExecute->setText(path); });
        });
    });
    CalloutPanelParallelGroupFileExecute->hide();
}

// Gives a reference into the working copy, so a write through it changes INICopy at once. EditSlot
// must hold a valid group slot.
INI_GROUP& GroupEventsPage::Group() const {
    return INICopy.Group[Form->EditSlot];
}

// CurrentEvent must stay within 0 to MAX_GROUP_EVENT - 1, even while no event is open, because
// ShowParallelEventActions(false) reads through here as well.
INI_EVENT& GroupEventsPage::Event() const {
    return Group().Event[CurrentEvent];
}

// Both indexes are set first, since everything after them reads through Group() or Event(). An
// event number left from the previous group is dropped, and the members are counted before any
// condition row can ask for them.
void GroupEventsPage::Open(int slot) {
    Form->EditSlot = static_cast<WORD>(slot);
    CurrentEvent = 0;
    ShowParallelJobsTree();
    ShowParallelEventTree();
    ResetParallelEventRows();
}

// Besides showing the members it counts them into Members, the upper limit for the count in a
// condition.
void GroupEventsPage::ShowParallelJobsTree() {
    TreeViewParallelJobs->clear();
    Members = 0;
    const INI_GROUP& g = Group();
    auto* root = new QTreeWidgetItem(TreeViewParallelJobs, {QString::fromUtf8(g.Name)});
    for (WORD member : g.UPS) {
        const int d = ReferencedDevice(INICopy, member);
        // An entry that refers to no device is neither shown nor counted.
        if (d < 0) continue;
        new QTreeWidgetItem(root, {QString::fromUtf8(INICopy.UPS[d].Name)});
        ++Members;
    }
    TreeViewParallelJobs->expandAll();
}

// Rebuilds the tree from INICopy and so loses the current item. Slots with no used message are
// left out, which is why an item's position can't serve as its slot.
void GroupEventsPage::ShowParallelEventTree() {
    // The items carry their slots: two events may have one message.
    const QSignalBlocker quiet(TreeViewParallelGroupEvent);
    TreeViewParallelGroupEvent->clear();
    const INI_GROUP& g = Group();
    auto* root = new QTreeWidgetItem(TreeViewParallelGroupEvent, {QString::fromUtf8(g.Name)});
    root->setData(0, Qt::UserRole, NO_EVENT);
    for (int e = 0; e < MAX_GROUP_EVENT; ++e) {
        if (!EntryUsed(g.Event[e].Job.Message)) continue;
        auto* item = new QTreeWidgetItem(root, {QString::fromUtf8(g.Event[e].Job.Message)});
        item->setData(0, Qt::UserRole, e);
    }
    TreeViewParallelGroupEvent->expandAll();
}

// Closes the editor without touching INICopy: all rows are emptied and hidden, and only the
// new-event button is left. Callers that open an event run this first and then show what they
// need.
void GroupEventsPage::ResetParallelEventRows() {
    for (int r = 0; r < CONDITIONS; ++r) {
        ClearRow(r);
        Rows[r].Type->hide();
        Rows[r].Quantifier->hide();
        Rows[r].Label->hide();
        Rows[r].Image->hide();
    }
    ImageNewEvent->show();
    ImageAddEvent->hide();
    ImageCancelEvent->hide();
    ShowParallelEventActions(false);
}

// Empties a row but leaves its combos and image as visible as they were; hiding those is up to the
// caller.
void GroupEventsPage::ClearRow(int r) {
    ConditionRow& row = Rows[r];
    {
        // Without the blockers, setting the combos to -1 would run TypeChange and QuantifierChange
        // on a half-cleared row. Starting from -1 also makes sure that a later selection counts as
        // a change and sends its signal.
        const QSignalBlocker quietType(row.Type);
        const QSignalBlocker quietQuantifier(row.Quantifier);
        row.Type->setCurrentIndex(-1);
        row.Quantifier->setCurrentIndex(-1);
    }
    row.Quantifier->setEnabled(false);
    row.Count->setRange(1, MAX_GROUP_UPS);
    row.Count->setValue(1);
    row.Count->hide();
}

// With on, loads message and switches from the current event; without it, blanks and disables
// them. CurrentEvent must be set before the call.
void GroupEventsPage::ShowParallelEventActions(bool on) {
    PanelParallelGroupAction->setEnabled(on);
    EditParallelGroupMessage->setEnabled(on);
    const INI_JOB& job = Event().Job;
    EditParallelGroupMessage->setText(on ? QString::fromUtf8(job.Message) : QString());
    for (int a = 0; a < ACTION_COUNT; ++a) {
        ActionControls& row = Actions[a];
        // The toggled signal is held back because it comes only when the state changes. The loop
        // below calls ActionSwitch for the rows instead, so a switch that stays on still gets the
        // new event's numbers.
        const QSignalBlocker quiet(row.Switch);
        row.Switch->setChecked(on && job.*ActionLooks[a].Flag != 0);
        row.Switch->setEnabled(on);
    }
    for (int a = 0; a < ACTION_COUNT; ++a)
        if (a != ACTION_SHUTDOWN) ActionSwitch(a);
}

// Brings a row's edits in line with its switch. Switching on fills them from the stored event, not
// from what was typed: a delay changed from 10 to 20 shows 10 again after switching off and on.
// Switching off empties them, and CheckAndStore takes an empty number as 0.
void GroupEventsPage::ActionSwitch(int action) {
    const ActionLook& look = ActionLooks[action];
    ActionControls& row = Actions[action];
    const INI_JOB& job = Event().Job;
    const bool on = row.Switch->isChecked();
    for (QLabel* label : {row.DelayLabel, row.IntervalLabel})
        if (label) label->setEnabled(on);
    if (row.Delay) {
        row.Delay->setEnabled(on);
        row.Delay->setText(on ? QString::number(job.*look.DelayField) : QString());
    }
    if (row.Interval) {
        row.Interval->setEnabled(on);
        row.Interval->setText(on ? QString::number(job.*look.IntervalField) : QString());
    }
    if (action == ACTION_EXECUTE) {
        CalloutPanelParallelGroupFileExecute->setVisible(on);
        EditParallelGroupFilePathExecute->setText(on ? QString::fromUtf8(job.File) : QString());
    }
}

// Looks for the first slot without a used message and opens it as a blank event. The slot isn't
// taken until CheckAndStore writes a message into it, so giving up leaves nothing behind.
void GroupEventsPage::ImageNewEventClick() {
    int free = 0;
    const INI_GROUP& g = Group();
    while (free < MAX_GROUP_EVENT && EntryUsed(g.Event[free].Job.Message)) ++free;
    // Checked before CurrentEvent changes, so a full group leaves the open event as it is.
    if (free == MAX_GROUP_EVENT) {
        Form->ShowPageMessage(PAGE_PARALLELJOBS, UiText(302), true);
        return;
    }
    CurrentEvent = free;
    // ImageCancelEventClick tells a new event from a stored one by the tree's current item, so
    // none may remain.
    TreeViewParallelGroupEvent->setCurrentItem(nullptr);
    TreeViewParallelGroupEvent->clearSelection();
    ResetParallelEventRows();
    ImageCancelEvent->show();
    ImageAddEvent->show();
    // Only the first row opens. Its image and the next row's appear once a quantifier is chosen.
    Rows[0].Type->show();
    Rows[0].Quantifier->show();
    Rows[0].Label->show();
    ShowParallelEventActions(true);
}

void GroupEventsPage::TreeViewParallelGroupEventClick() {
    QTreeWidgetItem* item = TreeViewParallelGroupEvent->currentItem();
    if (!item) return;
    const int event = item->data(0, Qt::UserRole).toInt();
    // The group's own item names no event: what is open stays open.
    if (event == NO_EVENT) return;
    CurrentEvent = event;
    // The rows must be empty before loading: LoadParallelEventRow relies on the combo signals, and
    // a combo that already held the same item would send none.
    ResetParallelEventRows();
    ImageNewEvent->show();
    ImageCancelEvent->show();
    ImageAddEvent->show();
    for (int r = 0; r < CONDITIONS; ++r) LoadParallelEventRow(r);
    ShowParallelEventActions(true);
}

// Turns a stored type and priority back into the combos and the count. The combo signals do the
// rest: they enable the quantifier and show the images.
void GroupEventsPage::LoadParallelEventRow(int r) {
    const INI_EVENT& e = Event();
    const int type = e.Type[r];
    // 0 marks an unused condition; it and anything above 24 leave the row hidden.
    if (type < 1 || type > 24) return;
    ConditionRow& row = Rows[r];
    row.Type->setCurrentIndex(type - 1);
    // Types count from 1 and combo items from 0: type 22 is item 21, the last with a free
    // quantifier. For types 23 and 24 TypeChange has already set the quantifier.
    if (type <= FIRST_REDUNDANCY_ITEM) {
        // Undoes the packing: 3 gives item 0 with count 3, 103 gives item 1 with 103 - 100 = 3,
        // and 254 and 255 give items 2 and 3. The two special values are tested first, as they are
        // also above 100.
        const WORD stored = e.Priority[r];
        const int quantifier = stored == ALL_BUT_ONE   ? 2
                               : stored == ALL_MEMBERS ? 3
                               : stored <= AT_LEAST    ? 0
                                                       : 1;
        row.Quantifier->setCurrentIndex(quantifier);
        // Must follow the quantifier, whose signal sets the count's maximum. A stored count above
        // the number of members is cut to that number by the spin box.
        if (quantifier <= 1) row.Count->setValue(quantifier == 0 ? stored : stored - AT_LEAST);
    }
    row.Type->show();
    row.Quantifier->show();
    row.Label->show();
}

// Decides whether the quantifier is the user's choice. Redundancy types fix it, because
// CheckAndStore stores the group's redundancy level as their priority instead.
void GroupEventsPage::TypeChange(int r) {
    ConditionRow& row = Rows[r];
    const int item = row.Type->currentIndex();
    if (item < 0) {
        row.Quantifier->setEnabled(false);
        return;
    }
    if (item < FIRST_REDUNDANCY_ITEM) {
        row.Quantifier->show();
        row.Quantifier->setEnabled(true);
        return;
    }
    // Selecting an item also runs QuantifierChange, which shows the row's image and offers the
    // next row, just as a choice by the user would.
    row.Quantifier->setCurrentIndex(QUANTIFIER_ALL);
    row.Quantifier->setEnabled(false);
    row.Count->hide();
}

// A chosen quantifier completes the row: its image now removes it, and the next row's image offers
// to add one if that row is still empty.
void GroupEventsPage::QuantifierChange(int r) {
    ConditionRow& row = Rows[r];
    const int item = row.Quantifier->currentIndex();
    if (item < 0) return;
    SetAddRemoveLook(row.Image, true);
    row.Image->show();
    if (r + 1 < CONDITIONS && Rows[r + 1].Type->currentIndex() < 0) {
        SetAddRemoveLook(Rows[r + 1].Image, false);
        Rows[r + 1].Image->show();
    }
    const bool counted = item <= 1 && row.Type->currentIndex() < FIRST_REDUNDANCY_ITEM;
    // The floor of 1 is for a group without members: a maximum of 0 would pull the spin box's
    // minimum down to 0 too.
    if (counted) row.Count->setMaximum(std::max(Members, 1));
    row.Count->setVisible(counted);
}

// One image does both jobs, and the type decides which: without a type the click opens the row,
// with one it removes the condition.
void GroupEventsPage::AddRemoveClick(int r) {
    ConditionRow& row = Rows[r];
    if (row.Type->currentIndex() < 0) {
        if (r == 0) return;
        row.Type->show();
        row.Label->show();
        {
            const QSignalBlocker quiet(row.Quantifier);
            row.Quantifier->setCurrentIndex(-1);
        }
        row.Quantifier->show();
        // Stays locked until a type is chosen; TypeChange unlocks it.
        row.Quantifier->setEnabled(false);
        row.Image->show();
        return;
    }
    // The rows behind move up one; the last row shown is freed.
    int j = r;
    // With rows 0 to 2 shown and row 1 removed, row 2 is copied into row 1 and j ends at 2, the
    // row to free. isHidden is used because it tells a row's own state, even when a parent isn't
    // on screen.
    for (; j + 1 < CONDITIONS && !Rows[j + 1].Type->isHidden(); ++j) {
        const ConditionRow& next = Rows[j + 1];
        ClearRow(j);
        // Type, then quantifier, then count: the first two run their handlers, which would
        // otherwise reset the lock, maximum and visibility copied after them.
        Rows[j].Type->setCurrentIndex(next.Type->currentIndex());
        Rows[j].Quantifier->setCurrentIndex(next.Quantifier->currentIndex());
        Rows[j].Count->setMaximum(next.Count->maximum());
        Rows[j].Count->setValue(next.Count->value());
        Rows[j].Count->setVisible(!next.Count->isHidden());
        // The next row was opened but has no type yet, so its copy must offer adding, not
        // removing.
        if (next.Type->currentIndex() < 0) SetAddRemoveLook(Rows[j].Image, false);
    }
    ClearRow(j);
    // The first row never disappears, since an event needs a first condition. It stays open but
    // empty, and the offer of a second row is withdrawn until it is filled again.
    if (j == 0) {
        Rows[0].Image->hide();
        if (CONDITIONS > 1) Rows[1].Image->hide();
        return;
    }
    Rows[j].Type->hide();
    Rows[j].Quantifier->hide();
    Rows[j].Label->hide();
    // The freed row becomes the next one to offer, and the offer behind it goes, so that rows are
    // opened without gaps.
    SetAddRemoveLook(Rows[j].Image, false);
    Rows[j].Image->show();
    if (j + 1 < CONDITIONS) Rows[j + 1].Image->hide();
}

// After a refusal the controls keep their input, ready to be corrected. After a success the tree
// is rebuilt, as the event may be new or have another message.
void GroupEventsPage::ImageAddEventClick() {
    const QString refusal = CheckAndStore();
    if (!refusal.isEmpty()) {
        Form->ShowPageMessage(PAGE_PARALLELJOBS, refusal, true);
        return;
    }
    ShowParallelEventTree();
    ResetParallelEventRows();
}

// Returns the text of the refusal, or an empty string once the event is stored. All checks come
// before the first write, so a refused entry leaves the stored event untouched.
QString GroupEventsPage::CheckAndStore() {
    const QString message = EditParallelGroupMessage->text();
    // The message also marks a slot as used, so an event without one would be missing from the
    // tree and its slot handed out again.
    if (message.isEmpty()) return UiText(305);
    const QString path = EditParallelGroupFilePathExecute->text();
    if (!StorableText(message) || !StorableText(path)) return UiText(TEXT_RULE_MESSAGE);
    if (path.toUtf8().size() > PATH_LIMIT)
        return QStringLiteral("A program path may be at most %1 bytes long.").arg(PATH_LIMIT);
    // The group file keeps only events with a first condition; a count needs its quantifier.
    if (Rows[0].Type->currentIndex() < 0) return UiText(INCOMPLETE_CONDITION_TEXT);
    // A row that is open but has no type passes and is stored as unused; only the first row must
    // have one.
    for (const ConditionRow& row : Rows)
        if (!row.Type->isHidden() && row.Type->currentIndex() >= 0 &&
            row.Quantifier->currentIndex() < 0)
            return UiText(INCOMPLETE_CONDITION_TEXT);
    // Numbers are collected here and written after the last check. Those left empty, including the
    // ones of actions switched off, remain 0.
    std::array<WORD, ACTION_COUNT> delays{}, intervals{};
    for (int a = 0; a < ACTION_COUNT; ++a) {
        for (auto [edit, value] : {std::pair{Actions[a].Delay, &delays[a]},
                                   std::pair{Actions[a].Interval, &intervals[a]}}) {
            if (!edit || edit->text().isEmpty()) continue;
            const std::optional<int> number = ReadBoundedNumber(edit->text(), WORD_NUMBER_MAX);
            if (!number) return NumberRangeMessage(edit->text(), WORD_NUMBER_MAX);
            *value = static_cast<WORD>(*number);
        }
    }

    INI_EVENT& e = Event();
    StoreTextField(e.Job.Message, sizeof e.Job.Message, message);
    for (int r = 0; r < CONDITIONS; ++r) {
        const ConditionRow& row = Rows[r];
        // A hidden or empty row gives -1, which the next line turns into type 0, unused. Rows no
        // longer shown thereby clear what the event held there before.
        const int item = row.Type->isHidden() ? -1 : row.Type->currentIndex();
        e.Type[r] = static_cast<WORD>(item + 1);
        // For redundancy types the level is copied from the group at this moment, not looked up
        // later through the event.
        if (item < 0)
            e.Priority[r] = 0;
        else if (item >= FIRST_REDUNDANCY_ITEM)
            e.Priority[r] = Group().RedundancyLevel;
        else {
            // The reverse of LoadParallelEventRow: count 2 is stored as 2 with item 0 and as 102
            // with item 1, while items 2 and 3 ignore the count.
            const int quantifier = row.Quantifier->currentIndex();
            const WORD count = static_cast<WORD>(row.Count->value());
            e.Priority[r] = quantifier == 0   ? count
                            : quantifier == 1 ? static_cast<WORD>(count + AT_LEAST)
                            : quantifier == 2 ? ALL_BUT_ONE
                                              : ALL_MEMBERS;
        }
    }
    for (int a = 0; a < ACTION_COUNT; ++a) {
        const ActionLook& look = ActionLooks[a];
        e.Job.*look.Flag = Actions[a].Switch->isChecked() ? 1 : 0;
        if (look.DelayField) e.Job.*look.DelayField = delays[a];
        if (look.IntervalField) e.Job.*look.IntervalField = intervals[a];
    }
    StoreTextField(e.Job.File, sizeof e.Job.File, path);
    return {};
}

// A new event has nothing stored to delete, so its input is just replaced by a blank entry. For a
// stored one this only asks; ImageConfirmParallelJobsClick deletes.
void GroupEventsPage::ImageCancelEventClick() {
    QTreeWidgetItem* item = TreeViewParallelGroupEvent->currentItem();
    if (!item || item->data(0, Qt::UserRole).toInt() == NO_EVENT) {
        ImageNewEventClick();
        return;
    }
    // Marks the question as the one about deleting, which is the only state the Confirm handler
    // acts on.
    Form->MessageState = 4;
    Form->ShowPageMessage(PAGE_PARALLELJOBS, UiText(247), false);
}

void GroupEventsPage::ImageConfirmParallelJobsClick() {
    if (Form->MessageState != 4) return;
    // Cleared at once, so a second Confirm can't delete the event that has moved into the slot.
    Form->MessageState = 0;
    INI_GROUP& g = Group();
    // Closes the gap so that used slots stay together: deleting slot 1 of 0 to 2 moves 2 into 1.
    // Going upwards matters, as each slot is copied before it is overwritten. The last slot is
    // then emptied, or it would remain as a duplicate in a full group.
    for (int e = CurrentEvent; e < MAX_GROUP_EVENT - 1; ++e) g.Event[e] = g.Event[e + 1];
    g.Event[MAX_GROUP_EVENT - 1] = INI_EVENT{};
    ShowParallelEventTree();
    ResetParallelEventRows();
}

// Shared by saving and Return. It doesn't touch INICopy, so what the caller left there is what
// remains.
void GroupEventsPage::Leave() {
    TreeViewParallelJobs->clear();
    TreeViewParallelGroupEvent->clear();
    Form->FadeBack(PAGE_PARALLELJOBS);
}
