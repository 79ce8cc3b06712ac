/*
 * Edits one CBX system: its name, up to four cabinets and the shutdown rules they share.
 * OpenCBXSystem keeps a snapshot of INICopy, sets Form->EditSlot and fills the controls; the
 * handlers and the save then work on that slot. Saving checks the page first, writes the system
 * and the rules of each chosen cabinet into INICopy, and returns to the list. Leaving without
 * saving puts the snapshot back. Nothing here writes a file.
 */
#include "editor/cbx_system_page.h"

#include "common/config/device_type.h"
#include "common/config/ini_structure.h"
#include "editor/device_list_page.h"
#include "editor/device_records.h"
#include "editor/device_save.h"
#include "editor/form_setup.h"
#include "editor/page_controls.h"
#include "gui/gui_texts.h"
#include "gui/number_reader.h"
#include "gui/picture_button.h"
#include "gui/text_rule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <cstring>

namespace {

// Stored as the delay of a rule that is switched off, and offered when the entry has no cabinet to
// take a delay from.
constexpr WORD UNUSED_DELAY = 5;
constexpr int CABINET_TEXTS[CABINETS] = {425, 426, 427, 428};
constexpr const char* CABINET_LABELS[CABINETS] = {"LabelCBXCabinetA", "LabelCBXCabinetB",
                                                  "LabelCBXCabinetC", "LabelCBXCabinetD"};
constexpr const char* CABINET_BOXES[CABINETS] = {"ComboBoxCBXCabinetA", "ComboBoxCBXCabinetB",
                                                 "ComboBoxCBXCabinetC", "ComboBoxCBXCabinetD"};

QString Utf8(const char* text, std::size_t size) {
    // strnlen keeps the read inside the field when the text fills it without a zero.
    return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, size)));
}

// The device of the system's first cabinet that names one; -1 for none.
int FirstCabinet(const INI_MODULAR& system) {
    // 0 marks an empty place. The first other number decides, even if it turns out to name no
    // device.
    for (WORD cabinet : system.BPUIndex)
        if (cabinet != 0) return ReferencedDevice(INICopy, cabinet);
    return -1;
}

// An unreadable text becomes 0. The save calls this only for rules that are switched on, whose
// fields CheckSystem has accepted.
WORD Number(const QLineEdit* edit) {
    return static_cast<WORD>(ReadWholeNumber(edit->text()).value_or(0));
}

} // namespace

CBXSystemPage::CBXSystemPage(TFormSetup* form) : QObject(form), Form(form) {
    Build(form->Pages[PAGE_CBXSYSTEM].Layer);
    const PageControls& c = form->Pages[PAGE_CBXSYSTEM];
    // Return only asks; the changes are given up in the handler of the message's Confirm.
    form->OnClick(c.Return, [this] { Form->ShowPageMessage(PAGE_CBXSYSTEM, UiText(517), false); });
    form->OnClick(c.Confirm, [this] { ImageConfirmCBXSystemClick(); });
}

void CBXSystemPage::Build(QWidget* layer) {
    TextTable& texts = Form->Texts;
    auto* setup = MakeControl<QGroupBox>(layer, "GroupBoxCBXSystemSetup", {20, 16, 370, 250});
    texts.AddText(setup, 432);
    texts.AddText(MakeControl<QLabel>(setup, "LabelCBXSystemName", {14, 32, 150, 26}), 429);
    EditCBXSystemName = MakeControl<QLineEdit>(setup, "EditCBXSystemName", {170, 32, 186, 26});
    for (int c = 0; c < CABINETS; ++c) {
        // The four rows start at 78, 120, 162 and 204, so the last ends at 230, inside the group's
        // height of 250.
        const int y = 78 + c * 42;
        texts.AddText(MakeControl<QLabel>(setup, CABINET_LABELS[c], {14, y, 150, 26}),
                      CABINET_TEXTS[c]);
        Cabinets[c] = MakeControl<QComboBox>(setup, CABINET_BOXES[c], {170, y, 186, 26});
        // Also fires while OpenCBXSystem fills the boxes, when EditSlot may still hold the entry
        // opened before.
        connect(Cabinets[c], &QComboBox::currentIndexChanged, this,
                [this] { Form->Guarded([this] { ShowCBXSystemTree(Form->EditSlot); }); });
    }
    BuildShutdown(layer);
    texts.AddText(MakeControl<QLabel>(layer, "LabelCBXConfiguratedSystem", {410, 16, 370, 26}),
                  430);
    TreeViewCBXSystem = MakeControl<QTreeWidget>(layer, "TreeViewCBXSystem", {410, 46, 370, 220});
    TreeViewCBXSystem->setHeaderHidden(true);
    PictureButton* save = MakeCommandImage(layer, "ImageSaveCBXSystem", "cmd_save", {736, 434});
    texts.AddHint(save, 520);
    Form->OnClick(save, [this] { ImageSaveCBXSystemClick(); });
}

void CBXSystemPage::BuildShutdown(QWidget* layer) {
    TextTable& texts = Form->Texts;
    auto* system = MakeControl<QGroupBox>(layer, "GroupBoxCBXSystemShutdown", {20, 280, 370, 110});
    texts.AddText(system, 158);
    SwitchCBXAcFail = MakeControl<QCheckBox>(system, "SwitchCBXAcFail", {14, 32, 24, 24});
    texts.AddText(MakeControl<QLabel>(system, "LabelCBXAcFail", {46, 32, 200, 26}), 137);
    EditCBXAcFail = MakeControl<QLineEdit>(system, "EditCBXAcFail", {270, 32, 86, 26});
    SwitchCBXAutonomy = MakeControl<QCheckBox>(system, "SwitchCBXAutonomy", {14, 70, 24, 24});
    texts.AddText(MakeControl<QLabel>(system, "LabelCBXAutonomy", {46, 70, 200, 26}), 138);
    EditCBXAutonomy = MakeControl<QLineEdit>(system, "EditCBXAutonomy", {270, 70, 86, 26});

    GroupBoxCBXDeviceShutdown =
        MakeControl<QGroupBox>(layer, "GroupBoxCBXDeviceShutdown", {410, 280, 370, 110});
    texts.AddText(GroupBoxCBXDeviceShutdown, 435);
    QWidget* d = GroupBoxCBXDeviceShutdown;
    SwitchCBXEnableDeviceShutdown =
        MakeControl<QCheckBox>(d, "SwitchCBXEnableDeviceShutdown", {14, 32, 24, 24});
    LabelCBXEnableDeviceShutdown =
        MakeControl<QLabel>(d, "LabelCBXEnableDeviceShutdown", {46, 32, 310, 26});
    texts.AddText(LabelCBXEnableDeviceShutdown, 140);
    texts.AddText(MakeControl<QLabel>(d, "LabelCBXDelayDeviceShutdown", {46, 70, 200, 26}), 141);
    EditCBXDelayDeviceShutdown =
        MakeControl<QLineEdit>(d, "EditCBXDelayDeviceShutdown", {270, 70, 86, 26});

    // The position in this array is the rule number. UpdateCBXSystemShutdown lists its switches,
    // edits and stored delays in the same order, so a change here must be made there too.
    QCheckBox* switches[] = {SwitchCBXAcFail, SwitchCBXAutonomy, SwitchCBXEnableDeviceShutdown};
    for (int rule = 0; rule < 3; ++rule)
        connect(switches[rule], &QCheckBox::toggled, this, [this, rule] {
            Form->Guarded([this, rule] { UpdateCBXSystemShutdown(rule, Form->EditSlot); });
        });
}

void CBXSystemPage::FillCabinetBox(QComboBox* combo) {
    // The items carry their device numbers: two devices may share a name.
    combo->clear();
    // The empty item lets the user take a cabinet out again; its -1 is what ChosenCabinet returns
    // when nothing is selected.
    combo->addItem(QString(), -1);
    for (int d = 0; d < MAX_UPS; ++d) {
        const INI_UPS& u = INICopy.UPS[d];
        if (EntryUsed(u.Name) && GetDeviceType(u.Type) == DEVTYPE_CBX)
            combo->addItem(Utf8(u.Name, sizeof u.Name), d);
    }
}

int CBXSystemPage::ChosenCabinet(const QComboBox* combo) const {
    return combo->currentIndex() < 0 ? -1 : combo->currentData().toInt();
}

// slot is an index into Modular, or 255 for a new system. Returns 0 when the page is ready and 1
// when every slot is in use; the caller must not show the page in that case.
int CBXSystemPage::OpenCBXSystem(int slot) {
    // Taken before anything is edited, since ImageConfirmCBXSystemClick restores INICopy whole
    // from it.
    std::memcpy(&Form->PageSnapshot, &INICopy, sizeof INICopy);
    for (QComboBox* box : Cabinets) {
        FillCabinetBox(box);
        box->setCurrentIndex(-1);
    }
    if (slot == 255) {
        int free = 0;
        while (free < MAX_MODULAR && EntryUsed(INICopy.Modular[free].Name)) ++free;
        if (free == MAX_MODULAR) return 1;
        // Set before the switches change, because their toggled handlers read EditSlot.
        Form->EditSlot = static_cast<WORD>(free);
        // The suggested name counts from one: slot 0 gives "CBX System 01".
        EditCBXSystemName->setText(
            QStringLiteral("CBX System %1").arg(free + 1, 2, 10, QChar(u'0')));
        SwitchCBXAcFail->setChecked(true);
        SwitchCBXAutonomy->setChecked(false);
        SwitchCBXEnableDeviceShutdown->setChecked(false);
    } else {
        Form->EditSlot = static_cast<WORD>(slot);
        const INI_MODULAR& system = INICopy.Modular[slot];
        for (int c = 0; c < CABINETS; ++c) {
            // A number naming no device opens with none chosen and is never read through.
            const int d = ReferencedDevice(INICopy, system.BPUIndex[c]);
            if (d < 0) continue;
            // Looked up by device number and not by position, since the box skips unused devices
            // and other types.
            Cabinets[c]->setCurrentIndex(Cabinets[c]->findData(d));
            const INI_UPS& u = INICopy.UPS[d];
            SwitchCBXAcFail->setChecked(u.SystemShutDelayAllow != 0);
            SwitchCBXAutonomy->setChecked(u.SystemShutLeadAllow != 0);
            SwitchCBXEnableDeviceShutdown->setChecked(u.UPSShutdown != 0);
        }
        EditCBXSystemName->setText(Utf8(system.Name, sizeof system.Name));
    }
    // toggled fires only when a switch changes, so a switch that already had the right state would
    // leave its edit with the former entry's delay.
    for (int rule = 0; rule < 3; ++rule) UpdateCBXSystemShutdown(rule, Form->EditSlot);
    // The boxes were set before the entry was known: the tree would show the last one opened.
    ShowCBXSystemTree(Form->EditSlot);
    return 0;
}

void CBXSystemPage::UpdateCBXSystemShutdown(int rule, int entry) {
    QCheckBox* switches[] = {SwitchCBXAcFail, SwitchCBXAutonomy, SwitchCBXEnableDeviceShutdown};
    QLineEdit* edits[] = {EditCBXAcFail, EditCBXAutonomy, EditCBXDelayDeviceShutdown};
    const INI_MODULAR& system = INICopy.Modular[entry];
    // A new system has no stored name yet, so its edits get the default delay and not what the
    // free slot may hold.
    const int first = EntryUsed(system.Name) ? FirstCabinet(system) : -1;
    WORD value = UNUSED_DELAY;
    if (first >= 0) {
        const INI_UPS& u = INICopy.UPS[first];
        // Indexed by rule, in the order of the two arrays above.
        const WORD stored[] = {u.SystemShutdownDelay, u.SystemShutdownLead, u.UPSShutdownDelay};
        value = stored[rule];
    }
    ShowRuleEdit(switches[rule], edits[rule], value);
    // Runs for each rule, since the device group depends on whether at least one of the two system
    // rules is on.
    FollowSystemRules(SwitchCBXAcFail->isChecked() || SwitchCBXAutonomy->isChecked(),
                      GroupBoxCBXDeviceShutdown, SwitchCBXEnableDeviceShutdown,
                      LabelCBXEnableDeviceShutdown, EditCBXDelayDeviceShutdown);
}

void CBXSystemPage::ShowCBXSystemTree(int entry) {
    // The system as stored, not the choices on the page.
    TreeViewCBXSystem->clear();
    const INI_MODULAR& system = INICopy.Modular[entry];
    // A system not saved yet has no name in INICopy, so its tree stays empty.
    if (!EntryUsed(system.Name)) return;
    auto* root = new QTreeWidgetItem(TreeViewCBXSystem, {Utf8(system.Name, sizeof system.Name)});
    for (WORD cabinet : system.BPUIndex) {
        const int d = ReferencedDevice(INICopy, cabinet);
        if (d >= 0)
            new QTreeWidgetItem(root, {Utf8(INICopy.UPS[d].Name, sizeof INICopy.UPS[d].Name)});
    }
    TreeViewCBXSystem->expandAll();
}

// Returns 0 when the page can be stored, the number of the text to show when it cannot, and -1
// when the message is already on the screen. It changes nothing in INICopy.
int CBXSystemPage::CheckSystem() {
    if (EditCBXSystemName->text().isEmpty()) return 437;
    if (!StorableText(EditCBXSystemName->text())) return TEXT_RULE_MESSAGE;
    bool chosen = false;
    // One cabinet in any of the four boxes is enough; the others may stay empty.
    for (const QComboBox* box : Cabinets) chosen = chosen || ChosenCabinet(box) >= 0;
    if (!chosen) return 438;
    struct Rule {
        const QCheckBox* Switch;
        const QLineEdit* Edit;
        qint64 Lowest;
        int Text;
    };
    // The autonomy must be at least 1, while both delays may be 0.
    const Rule rules[] = {{SwitchCBXAcFail, EditCBXAcFail, 0, 253},
                          {SwitchCBXAutonomy, EditCBXAutonomy, 1, 254},
                          {SwitchCBXEnableDeviceShutdown, EditCBXDelayDeviceShutdown, 0, 441}};
    for (const Rule& r : rules) {
        // The field of a rule that is off is not checked, because its text is not stored.
        if (!r.Switch->isChecked()) continue;
        switch (CheckFieldNumber(r.Edit->text(), r.Lowest)) {
        case FIELD_NUMBER::OK:
            break;
        case FIELD_NUMBER::REFUSED:
            return r.Text;
        default:
            // This message is built from the typed text and has no plain number to return, so it
            // is shown here and -1 keeps the caller from showing another.
            Form->ShowPageMessage(PAGE_CBXSYSTEM, ConversionErrorMessage(r.Edit->text()), true);
            return -1;
        }
    }
    return 0;
}

void CBXSystemPage::ImageSaveCBXSystemClick() {
    const int refusal = CheckSystem();
    if (refusal > 0) Form->ShowPageMessage(PAGE_CBXSYSTEM, UiText(refusal), true);
    if (refusal != 0) return;
    INI_MODULAR& system = INICopy.Modular[Form->EditSlot];
    StoreTextField(system.Name, sizeof system.Name, EditCBXSystemName->text());
    for (int c = 0; c < CABINETS; ++c) {
        const int d = ChosenCabinet(Cabinets[c]);
        // Cabinets are stored as device number plus one: device 3 becomes 4, and no choice, -1,
        // becomes 0.
        system.BPUIndex[c] = static_cast<WORD>(d + 1);
    }
    // The same rules go to each chosen cabinet, so the delays of the first one can stand for the
    // whole system when it is opened again.
    for (WORD cabinet : system.BPUIndex)
        if (cabinet != 0) StoreCabinetShutdown(cabinet - 1);
    // The list shows names from INICopy, so it is refilled once the new values are in and before
    // the page gives way to it.
    Form->ConfigPage->FillList(TAB_CBXSYSTEM);
    LeaveCBXSystemPage();
}

// device is an index into INICopy.UPS, already reduced by one. Each switch decides both its flag
// and whether the typed delay or UNUSED_DELAY is stored, so a delay typed for a disabled rule is
// dropped.
void CBXSystemPage::StoreCabinetShutdown(int device) {
    INI_UPS& u = INICopy.UPS[device];
    const bool acFail = SwitchCBXAcFail->isChecked();
    const bool autonomy = SwitchCBXAutonomy->isChecked();
    const bool cabinetOff = SwitchCBXEnableDeviceShutdown->isChecked();
    // The general flag is derived: it is 1 as soon as one of the two system rules is on.
    u.SystemShutdown = acFail || autonomy ? 1 : 0;
    u.SystemShutDelayAllow = acFail ? 1 : 0;
    u.SystemShutLeadAllow = autonomy ? 1 : 0;
    u.SystemShutdownDelay = acFail ? Number(EditCBXAcFail) : UNUSED_DELAY;
    u.SystemShutdownLead = autonomy ? Number(EditCBXAutonomy) : UNUSED_DELAY;
    u.UPSShutdown = cabinetOff ? 1 : 0;
    u.UPSShutdownDelay = cabinetOff ? Number(EditCBXDelayDeviceShutdown) : UNUSED_DELAY;
    u.UPSReboot = 0;
}

void CBXSystemPage::ImageConfirmCBXSystemClick() {
    // A click that arrives when another page faces the user must not copy this page's old snapshot
    // over newer edits.
    if (Form->FacingPage() != PAGE_CBXSYSTEM) return;
    // Restores the whole structure, not just this system, so nothing changed in INICopy since the
    // page opened survives.
    std::memcpy(&INICopy, &Form->PageSnapshot, sizeof INICopy);
    LeaveCBXSystemPage();
}

void CBXSystemPage::LeaveCBXSystemPage() {
    TreeViewCBXSystem->clear();
    Form->FadeBack(PAGE_CBXSYSTEM);
}
