/*
 * Edits one parallel group directly in INICopy, at the slot kept in Form->EditSlot.
 * OpenParallelGroup first copies the whole of INICopy to Form->PageSnapshot and then fills the
 * controls with their signals blocked. From then on MemberChoice and AddRemoveClick write the
 * members to INICopy at once, while name, level and rules stay in the controls until CheckAndStore
 * has passed them all. Save keeps the result and refills the list of groups; the Confirm control
 * copies the snapshot back, which undoes the member writes too. The snapshot must therefore be
 * taken before the first change.
 */
#include "editor/parallel_group_page.h"

#include "editor/device_list_page.h"
#include "editor/device_records.h"
#include "editor/form_setup.h"
#include "editor/number_edit.h"
#include "editor/page_controls.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/text_rule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <cstring>
#include <string_view>

namespace {

// Object names and text slots for the controls of one shutdown rule. The rows of RuleLooks and
// RuleEmptyText are indexed by the RULE enum (mains failure, autonomy, switch-off), so a new or
// moved rule has to change in all three places, and in the flags of OpenParallelGroup.
struct RuleLook {
    const char* Switch;
    const char* Label;
    int Text;
    const char* DelayLabel;
    int DelayText;
    const char* Edit;
};
// All-on-battery, autonomy, the members' switch-off. The switch-off delay is seconds: the
// agent switches the members off that many seconds after the system shutdown.
constexpr RuleLook RuleLooks[] = {
    {"SwitchParallelGroupAcFail", "LabelParallelGroupAcFail", 154, "LabelParallelGroupDelayAcFail",
     155, "EditParallelGroupAcFail"},
    {"SwitchParallelGroupAutonomy", "LabelParallelGroupAutonomy", 152,
     "LabelParallelThresholdGroupAutonomy", 153, "EditParallelGroupAutonomy"},
    {"SwitchParallelGroupUPSShutdown", "LabelParallelGroupUPSShutdown", 156,
     "LabelParallelGroupDelayUPSShutdown", 141, "EditParallelGroupUPSShutdown"},
};
// The message of a rule switched on with an empty edit: the texts the device and CBX pages
// give for the same rules (mains failure 253, runtime 254, switch-off 255).
constexpr int RuleEmptyText[] = {253, 254, 255};

// The index in this list is the level as stored: "N+2" is 2. A further level would also need the
// bound of 3 in OpenParallelGroup and the size check in CheckAndStore to change.
constexpr const char* LEVELS[] = {"N", "N+1", "N+2", "N+3"};
constexpr std::size_t COUNTED_MODEL = 12; // longer model codes are no units of the group

// CBX, DBX and STS units take no part in a group.
bool MayBeMember(const INI_UPS& device) {
    // strnlen bounds the view by the field, so a type that fills it without a closing zero is
    // still read correctly.
    const std::string_view type(device.Type, strnlen(device.Type, sizeof device.Type));
    return EntryUsed(device.Name) && !type.starts_with("KAVOR5") && !type.starts_with("KAVOR4") &&
           !type.starts_with("KAVOR3");
}

} // namespace

ParallelGroupPage::ParallelGroupPage(TFormSetup* form) : QObject(form), Form(form) {
    Build(form->Pages[PAGE_PARALLEL].Layer);
    const PageControls& c = form->Pages[PAGE_PARALLEL];
    // Return does not leave the page, it only puts the question; leaving without saving happens in
    // ConfirmClick.
    form->OnClick(c.Return, [this] { Form->ShowPageMessage(PAGE_PARALLEL, UiText(517), false); });
    form->OnClick(c.Confirm, [this] { ConfirmClick(); });
}

void ParallelGroupPage::Build(QWidget* layer) {
    TextTable& texts = Form->Texts;
    auto* heading = MakeControl<QLabel>(layer, "LabelConfiguratedParallelGroup", {20, 6, 700, 28});
    heading->setFont(PixelFont(QStringLiteral("Tahoma"), 18, true));
    texts.AddText(heading, 301);
    auto* outer =
        MakeControl<QGroupBox>(layer, "GroupBoxConfiguratedParallelGroup", {14, 36, 716, 514});
    texts.AddText(outer, 433);
    auto* group = MakeControl<QGroupBox>(outer, "GroupBoxParallelGroup", {8, 22, 444, 484});
    texts.AddText(group, 150);
    texts.AddText(MakeControl<QLabel>(group, "LabelParallelGroupName", {14, 28, 140, 26}), 151);
    EditParallelGroupName =
        MakeControl<QLineEdit>(group, "EditParallelGroupName", {160, 28, 270, 26});
    texts.AddText(MakeControl<QLabel>(group, "LabelLevelOfRedundancy", {14, 64, 140, 26}), 310);
    ComboBoxLevelOfRedundancy =
        MakeControl<QComboBox>(group, "ComboBoxLevelOfRedundancy", {160, 64, 110, 26});
    for (const char* level : LEVELS) ComboBoxLevelOfRedundancy->addItem(QString::fromLatin1(level));
    // Places are relative to the parent: the members go into the inner group box on the left, the
    // rules and the tree into the outer one beside it.
    BuildMembers(group);
    BuildRules(outer);
    TreeViewParallelGroup =
        MakeControl<QTreeWidget>(outer, "TreeViewParallelGroup", {460, 326, 248, 180});
    TreeViewParallelGroup->setHeaderHidden(true);

    auto* save = MakeCommandImage(layer, "ImageSaveParallelGroup", "cmd_save", {736, 434});
    texts.AddHint(save, 520);
    Form->OnClick(save, [this] { SaveClick(); });
}

void ParallelGroupPage::BuildMembers(QWidget* box) {
    for (int i = 0; i < MAX_GROUP_UPS; ++i) {
        // Rows are 46 pixels apart, so the eighth place starts at 104 + 7 * 46 = 426, inside the
        // group box of height 484.
        const int top = 104 + i * 46;
        const QString k = QString::number(i + 1);
        PlaceLabels[i] = new QLabel(box);
        PlaceLabels[i]->setObjectName(QStringLiteral("LabelParallelGroupUPS") + k);
        PlaceLabels[i]->setGeometry(14, top, 140, 26);
        Form->Texts.AddText(PlaceLabels[i], 204 + i);
        PlaceBoxes[i] = new QComboBox(box);
        PlaceBoxes[i]->setObjectName(QStringLiteral("ComboBoxParallelGroupUps") + k);
        PlaceBoxes[i]->setGeometry(160, top, 230, 26);
        // The picture is 32 high and the box 26, so starting 3 higher centres them on one line.
        PlaceImages[i] =
            MakeAddRemoveImage(box, QStringLiteral("ImageAddRemoveUps") + k, {398, top - 3});
        // currentIndexChanged also fires when code changes the index. Code that sets a box without
        // meaning a user's choice has to block its signals, or MemberChoice would check and write
        // the member.
        connect(PlaceBoxes[i], &QComboBox::currentIndexChanged, this,
                [this, i] { Form->Guarded([this, i] { MemberChoice(i); }); });
        Form->OnClick(PlaceImages[i], [this, i] { AddRemoveClick(i); });
    }
}

void ParallelGroupPage::BuildRules(QWidget* outer) {
    TextTable& texts = Form->Texts;
    auto* box = MakeControl<QGroupBox>(outer, "GroupBoxParallelGroupShutdown", {460, 22, 248, 298});
    texts.AddText(box, 158);
    for (int r = 0; r < RULE_COUNT; ++r) {
        const RuleLook& look = RuleLooks[r];
        // The three rules start at 26, 118 and 210; the edit of the last one ends at 210 + 46 + 24
        // = 280, within the box of 298.
        const int top = 26 + r * 92;
        RuleControls& rule = Rules[r];
        rule.Switch = MakeControl<QCheckBox>(box, look.Switch, {10, top, 24, 24});
        rule.Label = MakeControl<QLabel>(box, look.Label, {38, top, 204, 40});
        rule.Label->setWordWrap(true);
        texts.AddText(rule.Label, look.Text);
        rule.DelayLabel = MakeControl<QLabel>(box, look.DelayLabel, {38, top + 46, 146, 24});
        texts.AddText(rule.DelayLabel, look.DelayText);
        rule.Edit = MakeControl<QLineEdit>(box, look.Edit, {186, top + 46, 52, 24});
        LimitNumberEdit(rule.Edit, WORD_NUMBER_MAX);
        connect(rule.Switch, &QCheckBox::toggled, this,
                [this, r] { Form->Guarded([this, r] { UpdateParallelGroupShutdown(r); }); });
    }
}

INI_GROUP& ParallelGroupPage::Group() const {
    return INICopy.Group[Form->EditSlot];
}

// Returns a reference into INICopy, so the same mapping serves UpdateParallelGroupShutdown for
// reading and CheckAndStore for writing.
WORD& ParallelGroupPage::RuleValue(int rule) const {
    INI_GROUP& g = Group();
    return rule == RULE_ACFAIL     ? g.SystemShutdownDelay
           : rule == RULE_AUTONOMY ? g.BatteryRuntimeShutdown
                                   : g.UPSShutdownDelay;
}

void ParallelGroupPage::FillParallelGroupUpsBox(QComboBox* box) {
    // The items carry their device numbers: two devices may share a name.
    const QSignalBlocker quiet(box);
    // Clearing the box and adding the first item both move the current index; without the blocker
    // above, each would reach MemberChoice. The index is set back to -1 at the end because a
    // filled box would otherwise show its first device as chosen.
    box->clear();
    for (int d = 0; d < MAX_UPS; ++d)
        if (MayBeMember(INICopy.UPS[d])) box->addItem(QString::fromUtf8(INICopy.UPS[d].Name), d);
    box->setCurrentIndex(-1);
}

int ParallelGroupPage::OpenParallelGroup(int slot) {
    // Taken before anything is changed, and of the whole configuration, because saving a group
    // also touches its events and ConfirmClick restores everything in one copy.
    std::memcpy(&Form->PageSnapshot, &INICopy, sizeof INICopy);
    for (QComboBox* box : PlaceBoxes) FillParallelGroupUpsBox(box);
    ComboBoxLevelOfRedundancy->setCurrentIndex(-1);
    for (int i = 0; i < MAX_GROUP_UPS; ++i) {
        // The starting state is an empty page with just the first place visible and no pictures;
        // ShowPlace adds the pictures as members appear.
        PlaceImages[i]->hide();
        PlaceBoxes[i]->setVisible(i == 0);
        PlaceLabels[i]->setVisible(i == 0);
    }
    TreeViewParallelGroup->clear();
    if (slot == NEW_GROUP) {
        // A slot is free while its name is unused. With all slots named the method returns 1 and
        // leaves EditSlot as it was.
        int free = 0;
        while (free < MAX_GROUP && EntryUsed(INICopy.Group[free].Name)) ++free;
        if (free == MAX_GROUP) return 1;
        Form->EditSlot = static_cast<WORD>(free);
        // The number is the slot plus one, padded to two digits: free slot 2 proposes "Parallel
        // Group 03". The name stays in the edit until Save, so the slot still counts as free until
        // then.
        EditParallelGroupName->setText(
            QStringLiteral("Parallel Group %1").arg(free + 1, 2, 10, QChar(u'0')));
        for (RuleControls& rule : Rules) {
            const QSignalBlocker quiet(rule.Switch);
            rule.Switch->setChecked(false);
        }
    } else {
        Form->EditSlot = static_cast<WORD>(slot);
        const INI_GROUP& g = Group();
        // Members are stored as device number plus one, with 0 for none: a stored 3 is device 2.
        // The loop ends at the first 0, which relies on the members being kept without gaps.
        for (int i = 0; i < MAX_GROUP_UPS && g.UPS[i] != 0; ++i) {
            ShowPlace(i, static_cast<int>(g.UPS[i]) - 1);
            PlaceBoxes[i]->show();
            PlaceLabels[i]->show();
        }
        // A stored level above 3 selects nothing, so Save asks for a level instead of taking an
        // arbitrary one.
        ComboBoxLevelOfRedundancy->setCurrentIndex(g.RedundancyLevel <= 3 ? g.RedundancyLevel : -1);
        const BYTE flags[] = {g.AllowedSystemShutdown, g.AllowedBatteryShutdown,
                              g.AllowedUPSShutdown};
        for (int r = 0; r < RULE_COUNT; ++r) {
            // Blocked so that the rules are not updated while some switches still show the
            // previous group; the loop at the end updates them once all three are set.
            const QSignalBlocker quiet(Rules[r].Switch);
            Rules[r].Switch->setChecked(flags[r] != 0);
        }
        EditParallelGroupName->setText(QString::fromUtf8(g.Name));
        ShowParallelGroupTree();
    }
    for (int r = 0; r < RULE_COUNT; ++r) UpdateParallelGroupShutdown(r);
    return 0;
}

// Shows a device in a place and sets the pictures to match: "remove" on the filled place and "add"
// on the next one if that is empty. Filling places in rising order turns each "add" into "remove"
// as the next member arrives, so three members end with "add" on the fourth place. INICopy is not
// written here.
void ParallelGroupPage::ShowPlace(int place, int device) {
    QComboBox* box = PlaceBoxes[place];
    {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(device < 0 ? -1 : box->findData(device));
    }
    // findData gives -1 for a device that is not among the items; the pictures then stay as they
    // are, as they do for an emptied place.
    if (box->currentIndex() < 0) return;
    SetLook(place, true);
    PlaceImages[place]->show();
    if (place + 1 < MAX_GROUP_UPS && PlaceBoxes[place + 1]->currentIndex() < 0) {
        SetLook(place + 1, false);
        PlaceImages[place + 1]->show();
    }
}

void ParallelGroupPage::WriteMember(int place) {
    QComboBox* box = PlaceBoxes[place];
    Group().UPS[place] =
        box->currentIndex() < 0 ? 0 : static_cast<WORD>(box->currentData().toInt() + 1);
}

void ParallelGroupPage::SetLook(int place, bool remove) {
    SetAddRemoveLook(PlaceImages[place], remove);
}

// Takes the user's pick in a place. A device already held by another place is refused and the box
// goes back to the stored member; otherwise the pictures are updated and the member is written at
// once, which lets the next pick be compared against INICopy.
void ParallelGroupPage::MemberChoice(int place) {
    QComboBox* box = PlaceBoxes[place];
    if (box->currentIndex() < 0) return;
    const WORD member = static_cast<WORD>(box->currentData().toInt() + 1);
    INI_GROUP& g = Group();
    for (int j = 0; j < MAX_GROUP_UPS; ++j) {
        if (j == place || g.UPS[j] != member) continue;
        Form->ShowPageMessage(PAGE_PARALLEL, UiText(296), true);
        // Back to what the place held, so no stored member is hidden.
        const int held = static_cast<int>(g.UPS[place]) - 1;
        // held is -1 when the place stored 0. A place after the first is then hidden again, and
        // its "add" picture remains to reopen it; the first place stays visible, as it is where a
        // group begins.
        ShowPlace(place, held);
        if (held < 0 && place > 0) {
            box->hide();
            PlaceLabels[place]->hide();
        }
        return;
    }
    ShowPlace(place, member - 1);
    WriteMember(place);
}

void ParallelGroupPage::AddRemoveClick(int place) {
    // An empty place has the "add" look: the click merely reveals its box, and nothing is stored
    // until a device is picked.
    if (PlaceBoxes[place]->currentIndex() < 0) {
        PlaceBoxes[place]->show();
        PlaceLabels[place]->show();
        return;
    }
    // The members behind the place move up one; the last place shown is freed.
    int j = place;
    // With members A, B, C and a click on the first place, B moves to place 0 and C to place 1,
    // and the loop stops with j = 2, the place to free. isHidden tells whether the box itself was
    // hidden; isVisible would also be false whenever the page around it is not shown.
    for (; j + 1 < MAX_GROUP_UPS && !PlaceBoxes[j + 1]->isHidden(); ++j) {
        const int next =
            PlaceBoxes[j + 1]->currentIndex() < 0 ? -1 : PlaceBoxes[j + 1]->currentData().toInt();
        ShowPlace(j, next);
        WriteMember(j);
    }
    {
        // Blocked because the box is being emptied by code; the stored member is cleared directly
        // below.
        const QSignalBlocker quiet(PlaceBoxes[j]);
        PlaceBoxes[j]->setCurrentIndex(-1);
    }
    Group().UPS[j] = 0;
    // The last member is gone: the first box stays open for a new choice, without a picture beside
    // it or on the second place.
    if (j == 0) {
        PlaceImages[0]->hide();
        if (MAX_GROUP_UPS > 1) PlaceImages[1]->hide();
        return;
    }
    PlaceBoxes[j]->hide();
    PlaceLabels[j]->hide();
    SetLook(j, false);
    // The freed place becomes the one that offers "add", so the picture behind it, which offered
    // it before, has to go.
    PlaceImages[j]->show();
    if (j + 1 < MAX_GROUP_UPS) PlaceImages[j + 1]->hide();
}

// Brings one rule's edit in line with its switch, then the switch-off rule in line with the two
// system rules. Switching a rule on shows the stored value, or 5 for a group not yet saved, so a
// number typed before switching off is not kept.
void ParallelGroupPage::UpdateParallelGroupShutdown(int rule) {
    RuleControls& r = Rules[rule];
    if (r.Switch->isChecked()) {
        r.Edit->setEnabled(true);
        r.Edit->setText(EntryUsed(Group().Name) ? QString::number(RuleValue(rule))
                                                : QStringLiteral("5"));
    } else {
        r.Edit->setEnabled(false);
        r.Edit->clear();
    }
    // The members' switch-off comes only with a system shutdown rule.
    RuleControls& off = Rules[RULE_UPSSHUTDOWN];
    const bool system =
        Rules[RULE_ACFAIL].Switch->isChecked() || Rules[RULE_AUTONOMY].Switch->isChecked();
    off.Switch->setEnabled(system);
    off.Label->setEnabled(system);
    off.DelayLabel->setEnabled(system);
    if (!system) {
        // If the switch was on, this fires toggled and enters this method again for the switch-off
        // rule. The nested call finds the switch already off, so its own setChecked changes
        // nothing and the recursion ends there.
        off.Switch->setChecked(false);
        off.Edit->setEnabled(false);
        off.Edit->clear();
    }
}

void ParallelGroupPage::ShowParallelGroupTree() {
    TreeViewParallelGroup->clear();
    const INI_GROUP& g = Group();
    // Members have no gaps, so an empty first place means an empty group and the tree stays
    // without a root. The items belong to the tree and are deleted by its clear.
    if (g.UPS[0] == 0) return;
    auto* root = new QTreeWidgetItem(TreeViewParallelGroup, {QString::fromUtf8(g.Name)});
    for (WORD member : g.UPS) {
        const int d = ReferencedDevice(INICopy, member);
        if (d >= 0) new QTreeWidgetItem(root, {QString::fromUtf8(INICopy.UPS[d].Name)});
    }
    TreeViewParallelGroup->expandAll();
}

// Counts from INICopy, not from the boxes, which works before Save because members are written as
// they are chosen. References that lead to no device are left out.
int ParallelGroupPage::GroupSize() const {
    int size = 0;
    for (WORD member : Group().UPS) {
        const int d = ReferencedDevice(INICopy, member);
        if (d >= 0 && strnlen(INICopy.UPS[d].Type, sizeof INICopy.UPS[d].Type) <= COUNTED_MODEL)
            ++size;
    }
    return size;
}

void ParallelGroupPage::SaveClick() {
    const QString refusal = CheckAndStore();
    if (!refusal.isEmpty()) {
        Form->ShowPageMessage(PAGE_PARALLEL, refusal, true);
        return;
    }
    Form->ConfigPage->FillList(TAB_PARALLELGROUP);
    Leave();
}

// Runs all checks before the first write, so a refusal leaves name, level and rules in INICopy
// untouched. The order of the checks decides which message the user sees first.
QString ParallelGroupPage::CheckAndStore() {
    const QString name = EditParallelGroupName->text();
    if (name.isEmpty()) return UiText(263);
    if (!StorableText(name)) return UiText(TEXT_RULE_MESSAGE);
    const int size = GroupSize();
    if (size < 2) return UiText(298);
    const int level = ComboBoxLevelOfRedundancy->currentIndex();
    if (level < 0) return UiText(60);
    // Two units allow N+1, three N+2, four any level.
    if (size < 4 && level > size - 1) return UiText(515);
    // Starts as zeros, so a rule that is switched off is stored with the value 0.
    std::array<WORD, RULE_COUNT> values{};
    for (int r : {RULE_UPSSHUTDOWN, RULE_AUTONOMY, RULE_ACFAIL}) {
        if (!Rules[r].Switch->isChecked()) continue;
        const QString text = Rules[r].Edit->text();
        // A negative number gets the same message as an empty edit; other text that cannot be read
        // within the bounds gets the range message.
        if (text.isEmpty() || text.startsWith(u'-')) return UiText(RuleEmptyText[r]);
        const std::optional<int> value = ReadBoundedNumber(text, WORD_NUMBER_MAX);
        if (!value) return NumberRangeMessage(text, WORD_NUMBER_MAX);
        values[r] = static_cast<WORD>(*value);
    }
    INI_GROUP& g = Group();
    g.AllowedBatteryShutdown = Rules[RULE_AUTONOMY].Switch->isChecked() ? 1 : 0;
    g.AllowedSystemShutdown = Rules[RULE_ACFAIL].Switch->isChecked() ? 1 : 0;
    g.AllowedUPSShutdown = Rules[RULE_UPSSHUTDOWN].Switch->isChecked() ? 1 : 0;
    // Safe to overwrite here since each value was checked above.
    for (int r = 0; r < RULE_COUNT; ++r) RuleValue(r) = values[r];
    // The redundancy conditions of the events count the units the group may lose.
    if (g.RedundancyLevel != level)
        for (INI_EVENT& event : g.Event)
            for (int k = 0; k < 6; ++k)
                if (event.Type[k] == 23 || event.Type[k] == 24)
                    event.Priority[k] = static_cast<WORD>(level);
    g.RedundancyLevel = static_cast<BYTE>(level);
    g.AllowedUPSReboot = 1;
    // Storing the name is what turns a free slot into a used one for EntryUsed.
    StoreTextField(g.Name, sizeof g.Name, name);
    return {};
}

void ParallelGroupPage::ConfirmClick() {
    // Restoring while another page is in front would throw away that page's changes, as the copy
    // covers the whole configuration.
    if (Form->FacingPage() != PAGE_PARALLEL) return;
    std::memcpy(&INICopy, &Form->PageSnapshot, sizeof INICopy);
    Leave();
}

void ParallelGroupPage::Leave() {
    TreeViewParallelGroup->clear();
    Form->FadeBack(PAGE_PARALLEL);
}
