/*
 * Loads one entry of INICopy.UPS into a page of controls, keeps dependent controls in step while
 * the user edits, and writes the result back. Each visit starts with FillDevicePage, which saves a
 * snapshot of INICopy, settles Form->EditSlot and fills the controls for a UPS, CBX or STS; the
 * handlers and both exits rely on those two values. Saving runs ReadForm, CheckDevice and
 * StoreDevice on that slot, while leaving without saving copies the snapshot back. Setting a
 * control from code fires the same handlers as a click, so DevicePageLoading and
 * RemotePasswordArmed hold back the sensor notice and the password callout while stored values go
 * in.
 */
#include "editor/device_page.h"

#include "common/protocol/password_checksum.h"
#include "editor/device_list_page.h"
#include "editor/device_records.h"
#include "editor/form_setup.h"
#include "editor/page_controls.h"
#include "gui/branding.h"
#include "gui/callout_box.h"
#include "gui/gui_texts.h"
#include "gui/number_reader.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <cstring>

namespace {

// Doubles as the test for the "(MB)" model: with a two-character suffix a plain code has 12
// characters, and " (MB)" brings it to 17, so a longer code means that model.
constexpr int MODEL_CODE_LENGTH = 12; // ten characters and the branding's suffix
// Position of the "(MB)" entry in the UPS list that ModelCodes returns; the two must change
// together.
constexpr int MB_MODEL_ITEM = 3;
// The delay offered for a rule while the edited slot holds no used entry yet.
constexpr int UNUSED_DELAY = 5;
// A text number for UiText, not a result code.
constexpr int PASSWORD_MISMATCH = 241;

// What differs in appearance between the kinds; NameFormat takes the one-based, two-digit entry
// number.
struct KindLook {
    const char* Panel;
    const char* Picture;
    const char* NameFormat;
};
// Indexed directly by the DEVKIND_ values, here and for KindPanels, so the rows must stay in the
// order UPS, CBX, STS.
constexpr KindLook KindLooks[] = {
    {"PanelTabUpsDeviceLayer", "device_0", "UPS %1"},
    {"PanelTabCBXDeviceLayer", "block_battery", "CBX %1"},
    {"PanelTabStsDeviceLayer", "block_input", "STS %1"},
};

// The model codes a kind offers, each with the branding's suffix.
QStringList ModelCodes(int kind) {
    // Character 5 of a code (counting from 0) tells the kinds apart: 1 for a UPS, 5 for a CBX, 3
    // for an STS. ComboBoxPRTKCodeChange and FillStoredDevice both test that position, so a new
    // code must follow the pattern.
    const QString suffix = Branding().ModelSuffix;
    switch (kind) {
    case DEVKIND_CBX:
        return {QStringLiteral("KAVOR51201") + suffix};
    case DEVKIND_STS:
        return {QStringLiteral("KAVOR31201") + suffix};
    default:
        return {QStringLiteral("KAVOR11201") + suffix, QStringLiteral("KAVOR19601") + suffix,
                QStringLiteral("MORVA19601") + suffix,
                QStringLiteral("MORVA19601") + suffix + QStringLiteral(" (MB)"),
                QStringLiteral("KELTA12401") + suffix};
    }
}

// Reads a fixed-size record field that may be filled to its last byte with no terminating zero;
// strnlen stops at the field's end in that case.
QString Utf8Field(const char* field, std::size_t size) {
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, size)));
}
// Takes the size from the array type, so a caller cannot pass a wrong length, and a plain pointer
// does not compile.
template <std::size_t N> QString Field(const char (&field)[N]) {
    return Utf8Field(field, N);
}

// The slot here is a number in the text table, unrelated to the device slots used elsewhere.
QLabel* AddLabel(TextTable& texts, QWidget* parent, const char* name, QRect place, int slot) {
    auto* label = MakeControl<QLabel>(parent, name, place);
    texts.AddText(label, slot);
    return label;
}

} // namespace

// The form becomes the QObject parent and so deletes this page, which keeps the Form pointer valid
// for the page's lifetime. Return does not leave at once: it puts up message 517, and the actual
// leaving is in ImageConfirmDeviceClick.
DevicePage::DevicePage(TFormSetup* form) : QObject(form), Form(form) {
    Build(form->Pages[PAGE_DEVICE].Layer);
    const PageControls& c = form->Pages[PAGE_DEVICE];
    form->OnClick(c.Return, [this] { Form->ShowPageMessage(PAGE_DEVICE, UiText(517), false); });
    form->OnClick(c.Confirm, [this] { ImageConfirmDeviceClick(); });
    form->OnClick(c.Close, [this] { ImageCloseDeviceClick(); });
}

// The three kind panels share one place on the layer, and ShowKind lets a single one of them
// through.
void DevicePage::Build(QWidget* layer) {
    for (int k = 0; k < 3; ++k) {
        KindPanels[k] = MakeControl<QFrame>(layer, KindLooks[k].Panel, {20, 16, 64, 56});
        // The selector matches by object name because QLabel derives from QFrame: a bare QFrame
        // rule would also paint the picture label inside with the background and rounded corners.
        KindPanels[k]->setStyleSheet(
            QStringLiteral("QFrame#%1 { background: #00aef0; border-radius: 6px; }")
                .arg(QString::fromLatin1(KindLooks[k].Panel)));
        auto* picture = MakeControl<QLabel>(KindPanels[k], "ImageTabDeviceLayer", {0, 0, 64, 56});
        picture->setAlignment(Qt::AlignCenter);
        picture->setPixmap(RenderPicture(QString::fromLatin1(KindLooks[k].Picture), {40, 40}));
        KindPanels[k]->hide();
    }
    BuildIdentification(layer);
    BuildConnection(layer);
    BuildShutdown(layer);
    ImageSaveDevice = MakeCommandImage(layer, "ImageSaveDevice", "cmd_save", {736, 434});
    Form->Texts.AddHint(ImageSaveDevice, 520);
    Form->OnClick(ImageSaveDevice, [this] { ImageSaveDeviceClick(); });
    BuildCallout(layer);
}

void DevicePage::BuildIdentification(QWidget* layer) {
    TextTable& texts = Form->Texts;
    GroupBoxDeviceIdentification =
        MakeControl<QGroupBox>(layer, "GroupBoxDeviceIdentification", {100, 10, 330, 176});
    texts.AddText(GroupBoxDeviceIdentification, 128);
    QWidget* g = GroupBoxDeviceIdentification;
    AddLabel(texts, g, "LabelDeviceName", {12, 30, 120, 26}, 68);
    EditDeviceName = MakeControl<QLineEdit>(g, "EditDeviceName", {136, 30, 180, 26});
    AddLabel(texts, g, "LabelPRTKCode", {12, 74, 120, 26}, 50);
    ComboBoxPRTKCode = MakeControl<QComboBox>(g, "ComboBoxPRTKCode", {136, 74, 180, 26});
    connect(ComboBoxPRTKCode, &QComboBox::currentIndexChanged, this,
            [this] { Form->Guarded([this] { ComboBoxPRTKCodeChange(); }); });
    ComboBoxTypeSTS = MakeControl<QComboBox>(g, "ComboBoxTypeSTS", {136, 104, 180, 26});
    // The filler begins with clear(), so running it again does not double the items. Index 1 has
    // to stay DBX, since ReadForm and FillStoredDevice use that number.
    texts.AddCombo(ComboBoxTypeSTS, [](QComboBox* box) {
        box->clear();
        box->addItems({QStringLiteral("ATS/STS"), QStringLiteral("DBX")});
        box->hide();
    });
    AddLabel(texts, g, "LabelDeviceSerialNumber", {12, 138, 120, 26}, 129);
    EditDeviceSerialNumber =
        MakeControl<QLineEdit>(g, "EditDeviceSerialNumber", {136, 138, 180, 26});
}

void DevicePage::BuildConnection(QWidget* layer) {
    GroupBoxDeviceConnection =
        MakeControl<QGroupBox>(layer, "GroupBoxDeviceConnection", {440, 10, 282, 474});
    Form->Texts.AddText(GroupBoxDeviceConnection, 130);
    // One group of radio buttons over the three panels.
    ConnectionButtons = new QButtonGroup(this);
    // ConnectionButtons must exist before the panels are built, as each of them adds its radio
    // button to it. Qt's automatic exclusivity reaches only buttons with the same parent, and
    // these sit in three different frames.
    BuildSerialPanel(GroupBoxDeviceConnection);
    BuildRemotePanel(GroupBoxDeviceConnection);
    BuildSnmpPanel(GroupBoxDeviceConnection);
}

void DevicePage::BuildSerialPanel(QWidget* group) {
    TextTable& texts = Form->Texts;
    PanelSerialConnection = MakeControl<QFrame>(group, "PanelSerialConnection", {6, 22, 270, 110});
    QWidget* p = PanelSerialConnection;
    RadioButtonLocal = MakeControl<QRadioButton>(p, "RadioButtonLocal", {6, 4, 258, 24});
    texts.AddText(RadioButtonLocal, 131);
    ConnectionButtons->addButton(RadioButtonLocal);
    Connect(RadioButtonLocal, &DevicePage::RadioButtonLocalChange);
    LabelSerialPort = AddLabel(texts, p, "LabelSerialPort", {28, 36, 118, 26}, 132);
    ComboBoxSerialPort = MakeControl<QComboBox>(p, "ComboBoxSerialPort", {150, 36, 112, 26});
    ComboBoxSerialPort->setMaxVisibleItems(10);
    // COM1 to COM8 take the indexes 0 to 7, USB is 8 and OTHER... is 9. PORT_USB_ITEM and
    // PORT_OTHER_ITEM have to agree with these positions. The box ends with nothing selected.
    texts.AddCombo(ComboBoxSerialPort, [](QComboBox* box) {
        box->clear();
        for (int n = 1; n <= 8; ++n) box->addItem(QStringLiteral("COM%1").arg(n));
        box->addItems({QStringLiteral("USB"), QStringLiteral("OTHER...")});
        box->setCurrentIndex(-1);
    });
    connect(ComboBoxSerialPort, &QComboBox::currentIndexChanged, this,
            [this] { Form->Guarded([this] { ComboBoxSerialPortChange(); }); });
    // Free text for a port that the list lacks; ComboBoxSerialPortChange shows it while OTHER...
    // is selected.
    EditSerialPort = MakeControl<QLineEdit>(p, "EditSerialPort", {28, 72, 234, 26});
    EditSerialPort->hide();
}

void DevicePage::BuildRemotePanel(QWidget* group) {
    TextTable& texts = Form->Texts;
    PanelRemoteConnection = MakeControl<QFrame>(group, "PanelRemoteConnection", {6, 136, 270, 164});
    QWidget* p = PanelRemoteConnection;
    RadioButtonRemote = MakeControl<QRadioButton>(p, "RadioButtonRemote", {6, 4, 258, 24});
    texts.AddText(RadioButtonRemote, 134);
    ConnectionButtons->addButton(RadioButtonRemote);
    Connect(RadioButtonRemote, &DevicePage::RadioButtonRemoteChange);
    LabelIPAddress = AddLabel(texts, p, "LabelIPAddress", {28, 36, 118, 26}, 135);
    EditIPAddress = MakeControl<QLineEdit>(p, "EditIPAddress", {150, 36, 112, 26});
    LabelRemoteDevice = AddLabel(texts, p, "LabelRemoteDevice", {28, 68, 118, 26}, 136);
    EditRemoteDevice = MakeControl<QLineEdit>(p, "EditRemoteDevice", {150, 68, 60, 26});
    SwitchRemotePassword = MakeControl<QCheckBox>(p, "SwitchRemotePassword", {28, 102, 24, 24});
    Connect(SwitchRemotePassword, &DevicePage::SwitchRemotePasswordSwitch);
    LabelRemotePassword = AddLabel(texts, p, "LabelRemotePassword", {58, 102, 204, 24}, 124);
    SwitchRemoteSensor = MakeControl<QCheckBox>(p, "SwitchRemoteSensor", {28, 132, 24, 24});
    Connect(SwitchRemoteSensor, &DevicePage::SwitchRemoteSensorSwitch);
    LabelRemoteSensor = AddLabel(texts, p, "LabelRemoteSensor", {58, 132, 204, 24}, 352);
}

void DevicePage::BuildSnmpPanel(QWidget* group) {
    TextTable& texts = Form->Texts;
    PanelSNMPConnection = MakeControl<QFrame>(group, "PanelSNMPConnection", {6, 304, 270, 164});
    QWidget* p = PanelSNMPConnection;
    RadioButtonSNMP = MakeControl<QRadioButton>(p, "RadioButtonSNMP", {6, 4, 258, 24});
    texts.AddText(RadioButtonSNMP, 422);
    ConnectionButtons->addButton(RadioButtonSNMP);
    Connect(RadioButtonSNMP, &DevicePage::RadioButtonSNMPChange);
    LabelSNMPIPAddress = AddLabel(texts, p, "LabelSNMPIPAddress", {28, 36, 118, 26}, 135);
    EditSNMPIPAddress = MakeControl<QLineEdit>(p, "EditSNMPIPAddress", {150, 36, 112, 26});
    LabelSNMPDevice = AddLabel(texts, p, "LabelSNMPDevice", {28, 68, 118, 26}, 136);
    EditSNMPDevice = MakeControl<QLineEdit>(p, "EditSNMPDevice", {150, 68, 60, 26});
    LabelGetCommunity = AddLabel(texts, p, "LabelGetCommunity", {28, 100, 118, 26}, 423);
    EditGetCommunity = MakeControl<QLineEdit>(p, "EditGetCommunity", {150, 100, 112, 26});
    LabelSetCommunity = AddLabel(texts, p, "LabelSetCommunity", {28, 132, 118, 26}, 424);
    EditSetCommunity = MakeControl<QLineEdit>(p, "EditSetCommunity", {150, 132, 112, 26});
}

void DevicePage::BuildShutdown(QWidget* layer) {
    TextTable& texts = Form->Texts;
    GroupBoxSystemShutdown =
        MakeControl<QGroupBox>(layer, "GroupBoxSystemShutdown", {100, 196, 330, 110});
    texts.AddText(GroupBoxSystemShutdown, 158);
    QWidget* s = GroupBoxSystemShutdown;
    SwitchAcFail = MakeControl<QCheckBox>(s, "SwitchAcFail", {12, 32, 24, 24});
    LabelAcFail = AddLabel(texts, s, "LabelAcFail", {42, 32, 200, 26}, 137);
    EditAcFail = MakeControl<QLineEdit>(s, "EditAcFail", {250, 32, 66, 26});
    SwitchAutonomy = MakeControl<QCheckBox>(s, "SwitchAutonomy", {12, 70, 24, 24});
    LabelAutonomy = AddLabel(texts, s, "LabelAutonomy", {42, 70, 200, 26}, 138);
    EditAutonomy = MakeControl<QLineEdit>(s, "EditAutonomy", {250, 70, 66, 26});

    GroupBoxDeviceShutdown =
        MakeControl<QGroupBox>(layer, "GroupBoxDeviceShutdown", {100, 316, 330, 110});
    texts.AddText(GroupBoxDeviceShutdown, 139);
    QWidget* d = GroupBoxDeviceShutdown;
    SwitchEnableDeviceShutdown =
        MakeControl<QCheckBox>(d, "SwitchEnableDeviceShutdown", {12, 32, 24, 24});
    LabelEnableDeviceShutdown =
        AddLabel(texts, d, "LabelEnableDeviceShutdown", {42, 32, 274, 26}, 140);
    LabelDelayDeviceShutdown =
        AddLabel(texts, d, "LabelDelayDeviceShutdown", {42, 70, 200, 26}, 141);
    EditDelayDeviceShutdown =
        MakeControl<QLineEdit>(d, "EditDelayDeviceShutdown", {250, 70, 66, 26});

    // Connected after all three switch and edit pairs exist, because UpdateShutdownEdit touches
    // the device shutdown controls whichever switch changed. The slot is read from Form when the
    // signal arrives, so the same connection serves each later device.
    connect(SwitchAcFail, &QCheckBox::toggled, this,
            [this] { Form->Guarded([this] { UpdateShutdownEdit(0, Form->EditSlot); }); });
    connect(SwitchAutonomy, &QCheckBox::toggled, this,
            [this] { Form->Guarded([this] { UpdateShutdownEdit(1, Form->EditSlot); }); });
    connect(SwitchEnableDeviceShutdown, &QCheckBox::toggled, this,
            [this] { Form->Guarded([this] { UpdateShutdownEdit(2, Form->EditSlot); }); });
}

void DevicePage::BuildCallout(QWidget* layer) {
    TextTable& texts = Form->Texts;
    // Lies over the whole layer while the password callout is open, so clicks do not reach the
    // controls below. It takes its size from the layer once, here.
    ImageBackgroundDisableDevice =
        MakeControl<QLabel>(layer, "ImageBackgroundDisableDevice", layer->rect());
    ImageBackgroundDisableDevice->setStyleSheet(
        QStringLiteral("background: rgba(245, 245, 245, 200);"));
    ImageBackgroundDisableDevice->hide();
    CalloutRemotePassword =
        MakeControl<CalloutBox>(layer, "CalloutRemotePassword", {230, 270, 480, 190});
    CalloutRemotePassword->SetCalloutPosition(CalloutBox::Side::Top);
    CalloutRemotePassword->SetCalloutOffset(240);
    CalloutRemotePassword->SetColor(ArgbColor(COLOR_TOOLTIP));
    CalloutRemotePassword->hide();
    QWidget* c = CalloutRemotePassword;
    AddLabel(texts, c, "LabelCalloutRemotePassword", {16, 30, 200, 26}, 125);
    EditCalloutRemotePassword =
        MakeControl<QLineEdit>(c, "EditCalloutRemotePassword", {220, 30, 240, 26});
    AddLabel(texts, c, "LabelCalloutRetypePassword", {16, 70, 200, 26}, 126);
    EditCalloutRetypePassword =
        MakeControl<QLineEdit>(c, "EditCalloutRetypePassword", {220, 70, 240, 26});
    for (QLineEdit* edit : {EditCalloutRemotePassword, EditCalloutRetypePassword})
        edit->setEchoMode(QLineEdit::Password);
    // A row for each callout button; they differ only in name, picture, x position, hint text and
    // the member function to run.
    struct CalloutImage {
        const char* Name;
        const char* Picture;
        int X;
        int Hint;
        void (DevicePage::*Click)();
    };
    const CalloutImage images[] = {
        {"ImageCalloutRemotePasswordCancel", "cmd_clear", 300, 521,
         &DevicePage::ImageCalloutRemotePasswordCancelClick},
        {"ImageCalloutRemotePasswordAbort", "cmd_return", 356, 518,
         &DevicePage::ImageCalloutRemotePasswordAbortClick},
        {"ImageCalloutRemotePassword", "cmd_confirm", 412, 520,
         &DevicePage::ImageCalloutRemotePasswordClick},
    };
    for (const CalloutImage& i : images) {
        PictureButton* image = MakeCommandImage(c, i.Name, i.Picture, {i.X, 118});
        texts.AddHint(image, i.Hint);
        // The member pointer is copied into the lambda, since the images array and the loop
        // variable are gone by the time of a click.
        Form->OnClick(image, [this, click = i.Click] { (this->*click)(); });
    }
}

// Shortens the wiring of a check box: the handler runs on both ticking and unticking, and has to
// ask the box for its state.
void DevicePage::Connect(QCheckBox* box, void (DevicePage::*handler)()) {
    connect(box, &QCheckBox::toggled, this,
            [this, handler] { Form->Guarded([this, handler] { (this->*handler)(); }); });
}

void DevicePage::Connect(QRadioButton* button, void (DevicePage::*handler)()) {
    // A radio button's change handler runs for the button that becomes checked.
    connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
        if (checked) Form->Guarded([this, handler] { (this->*handler)(); });
    });
}

// Prepares the page for a stored entry, or for a new one when slot is 255. Returns 0 when the page
// is filled and 1 when a new entry was asked for but all MAX_UPS slots are taken; the caller must
// not open the page in that case.
int DevicePage::FillDevicePage(int kind, int slot) {
    DevicePageLoading = true;
    // Taken before anything can alter INICopy, so that ImageConfirmDeviceClick can put the whole
    // configuration back. A byte copy needs both objects to have the same plain type.
    std::memcpy(&Form->PageSnapshot, &INICopy, sizeof INICopy);
    {
        // Clearing and refilling would otherwise run ComboBoxPRTKCodeChange for passing
        // selections. The blocker ends with this block, so choosing the device's model further
        // down does run the handler and can hide the shutdown groups.
        const QSignalBlocker quiet(ComboBoxPRTKCode);
        ComboBoxPRTKCode->clear();
        ComboBoxPRTKCode->addItems(ModelCodes(kind));
        ComboBoxPRTKCode->setCurrentIndex(-1);
    }
    // Has to come before the fill functions: it sets the groups' visibility by kind, which the
    // model's handler may then override and FillStoredDevice tests.
    ShowKind(kind);
    EnableShutdownControls();
    if (slot == 255) {
        // All kinds share the one UPS array, so the first unused slot is taken whatever the kind.
        // With slots 0 and 1 used, the new entry gets slot 2.
        int free = 0;
        while (free < MAX_UPS && EntryUsed(INICopy.UPS[free].Name)) ++free;
        if (free == MAX_UPS) {
            DevicePageLoading = false;
            return 1;
        }
        Form->EditSlot = static_cast<WORD>(free);
        FillNewDevice(kind);
    } else {
        // Must be set before the controls are filled, because the switch handlers look up their
        // delays through EditSlot.
        Form->EditSlot = static_cast<WORD>(slot);
        FillStoredDevice(kind, INICopy.UPS[slot]);
    }
    // Hidden groups store nothing of their own: no leftover of an earlier device stays there.
    if (GroupBoxSystemShutdown->isHidden()) ClearShutdownGroups(false);
    DevicePageLoading = false;
    return 0;
}

// Only a UPS offers SNMP and the shutdown rules, and a CBX has no serial connection either, which
// leaves it the remote panel alone.
void DevicePage::ShowKind(int kind) {
    for (int k = 0; k < 3; ++k) KindPanels[k]->setVisible(k == kind);
    ComboBoxTypeSTS->setVisible(kind == DEVKIND_STS);
    PanelSerialConnection->setVisible(kind != DEVKIND_CBX);
    PanelSNMPConnection->setVisible(kind == DEVKIND_UPS);
    GroupBoxSystemShutdown->setVisible(kind == DEVKIND_UPS);
    GroupBoxDeviceShutdown->setVisible(kind == DEVKIND_UPS);
}

// A device that a parallel group governed left these disabled.
void DevicePage::EnableShutdownControls() {
    // Runs at each fill, before LockGroupShutdown may disable the same widgets again; without it
    // one locked device would leave the page locked for the next.
    for (QWidget* w : std::initializer_list<QWidget*>{
             GroupBoxSystemShutdown, SwitchAcFail, LabelAcFail, EditAcFail, SwitchAutonomy,
             LabelAutonomy, EditAutonomy, GroupBoxDeviceShutdown, SwitchEnableDeviceShutdown,
             LabelEnableDeviceShutdown, LabelDelayDeviceShutdown, EditDelayDeviceShutdown})
        w->setEnabled(true);
}

void DevicePage::FillNewDevice(int kind) {
    // The number is the slot plus one, padded to two digits: slot 0 of a UPS gives "UPS 01", slot
    // 11 gives "UPS 12".
    EditDeviceName->setText(QString::fromLatin1(KindLooks[kind].NameFormat)
                                .arg(Form->EditSlot + 1, 2, 10, QChar(u'0')));
    if (kind == DEVKIND_STS) ComboBoxTypeSTS->setCurrentIndex(0);
    // A new UPS keeps no model selected, so ReadForm hands over an empty model until the user
    // picks one. The other kinds have a single code, which is chosen for them.
    if (kind != DEVKIND_UPS) ComboBoxPRTKCode->setCurrentIndex(0);
    EditDeviceSerialNumber->clear();
    // A UPS or STS in slot 0 starts as a local USB device. A CBX, or any device in a later slot,
    // starts as remote device 1 at 127.0.0.1.
    if (kind == DEVKIND_CBX || Form->EditSlot != 0) {
        SetConnection(CONNECT_REMOTE);
        EditIPAddress->setText(QStringLiteral("127.0.0.1"));
        EditRemoteDevice->setText(QStringLiteral("1"));
        SetSwitch(SwitchRemotePassword, false);
        SetSwitch(SwitchRemoteSensor, false);
    } else {
        SetConnection(CONNECT_LOCAL);
        ComboBoxSerialPort->setCurrentIndex(PORT_USB_ITEM);
    }
    if (kind == DEVKIND_UPS) {
        SetSwitch(SwitchAcFail, true);
        SetSwitch(SwitchAutonomy, false);
        SetSwitch(SwitchEnableDeviceShutdown, false);
        // Called outright as well, because toggled fires only when a switch really changes; a
        // switch already in the wanted state would leave the previous device's delay in its edit.
        for (int which = 0; which < 3; ++which) UpdateShutdownEdit(which, Form->EditSlot);
    }
}

void DevicePage::FillStoredDevice(int kind, const INI_UPS& device) {
    EditDeviceName->setText(Field(device.Name));
    // A copy of the stored code, so that the change of character 5 below does not touch the
    // record.
    QByteArray code(device.Type, static_cast<qsizetype>(strnlen(device.Type, sizeof device.Type)));
    if (code.size() > MODEL_CODE_LENGTH) {
        // A longer code is shown as the "(MB)" entry without comparing its text; for the other
        // kinds no model is selected.
        ComboBoxPRTKCode->setCurrentIndex(kind == DEVKIND_UPS ? MB_MODEL_ITEM : -1);
    } else {
        // A DBX is stored with 4 where the STS code has 3. KAVOR41201 plus suffix is turned into
        // KAVOR31201 plus suffix, which the list contains, and the type box then shows DBX.
        const bool dbx = code.size() > 5 && code[5] == '4';
        if (dbx) code[5] = '3';
        ComboBoxPRTKCode->setCurrentIndex(ComboBoxPRTKCode->findText(QString::fromUtf8(code)));
        if (kind == DEVKIND_STS) ComboBoxTypeSTS->setCurrentIndex(dbx ? 1 : 0);
    }
    EditDeviceSerialNumber->setText(Field(device.Serial));
    FillStoredConnection(device);
    // Comes after the model is chosen, since that may have hidden the group. LockGroupShutdown
    // stands first so that it runs in either case; when it returns 0 it has already cleared and
    // disabled the controls, and the stored rules are not loaded.
    if (LockGroupShutdown(Form->EditSlot) == 1 && !GroupBoxSystemShutdown->isHidden()) {
        SetSwitch(SwitchAcFail, device.SystemShutDelayAllow != 0);
        SetSwitch(SwitchAutonomy, device.SystemShutLeadAllow != 0);
        SetSwitch(SwitchEnableDeviceShutdown, device.UPSShutdown != 0);
        for (int which = 0; which < 3; ++which) UpdateShutdownEdit(which, Form->EditSlot);
    }
}

void DevicePage::FillStoredConnection(const INI_UPS& device) {
    switch (device.Connection) {
    case 0: {
        SetConnection(CONNECT_LOCAL);
        // A port not in the list goes into the free edit under OTHER.... The OTHER... entry itself
        // is ruled out as a match, so a stored port with that very text also lands in the edit.
        const int item = ComboBoxSerialPort->findText(Field(device.Port));
        if (item >= 0 && item != PORT_OTHER_ITEM) {
            ComboBoxSerialPort->setCurrentIndex(item);
        } else {
            ComboBoxSerialPort->setCurrentIndex(PORT_OTHER_ITEM);
            EditSerialPort->setText(Field(device.Port));
        }
        break;
    }
    case 3:
        SetConnection(CONNECT_REMOTE);
        // Selecting the remote button may just have armed the password switch through
        // RadioButtonRemoteChange. It is disarmed so that ticking the switch for a stored password
        // does not open the callout, and armed again once the values are in.
        RemotePasswordArmed = false;
        UpdateConnectionControls();
        EditIPAddress->setText(Field(device.IPAddress));
        EditRemoteDevice->setText(QString::number(device.Device));
        RemotePasswordChecksum = device.Password;
        SetSwitch(SwitchRemotePassword, device.Password != 0);
        SetSwitch(SwitchRemoteSensor, device.HaveSensor != 0);
        RemotePasswordArmed = true;
        break;
    case 5:
        SetConnection(CONNECT_SNMP);
        // An SNMP device keeps its address in Port, not in IPAddress as a remote one does.
        EditSNMPIPAddress->setText(Field(device.Port));
        EditSNMPDevice->setText(QString::number(device.Device));
        EditGetCommunity->setText(Field(device.SNMPGetComm));
        EditSetCommunity->setText(Field(device.SNMPSetComm));
        break;
    default:
        // A connection the page does not offer: none chosen, Save keeps the stored one.
        SetConnection(CONNECT_NONE);
        break;
    }
}

// The connection value indexes the button array, so CONNECT_LOCAL, CONNECT_REMOTE and CONNECT_SNMP
// must be 0, 1 and 2.
void DevicePage::SetConnection(int connection) {
    QRadioButton* buttons[] = {RadioButtonLocal, RadioButtonRemote, RadioButtonSNMP};
    if (connection == CONNECT_NONE) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // the moment.
        ConnectionButtons->setExclusive(false);
        for (QRadioButton* b : buttons) b->setChecked(false);
        ConnectionButtons->setExclusive(true);
    } else {
        buttons[connection]->setChecked(true);
    }
    // Needed even though the radio handlers do the same: unchecking runs no handler, and a button
    // that was already checked emits no signal, which would leave the fields of the previous
    // device in place.
    UpdateConnectionControls();
}

void DevicePage::SetSwitch(QCheckBox* box, bool on) {
    box->setChecked(on);
}

// Brings one rule's edit in line with its switch, then the device shutdown group in line with both
// system rules. The values of which are 0 for AC fail, 1 for autonomy and 2 for device shutdown,
// and the three arrays below must keep that order.
void DevicePage::UpdateShutdownEdit(int which, int slot) {
    QCheckBox* switches[] = {SwitchAcFail, SwitchAutonomy, SwitchEnableDeviceShutdown};
    QLineEdit* edits[] = {EditAcFail, EditAutonomy, EditDelayDeviceShutdown};
    const INI_UPS& u = INICopy.UPS[slot];
    const WORD stored[] = {u.SystemShutdownDelay, u.SystemShutdownLead, u.UPSShutdownDelay};
    // The delay comes from INICopy, not from what was typed before, so switching a rule off and on
    // starts again from the stored value, or from 5 for an unused entry.
    ShowRuleEdit(switches[which], edits[which], EntryUsed(u.Name) ? stored[which] : UNUSED_DELAY);
    FollowSystemRules(SwitchAcFail->isChecked() || SwitchAutonomy->isChecked(),
                      GroupBoxDeviceShutdown, SwitchEnableDeviceShutdown, LabelEnableDeviceShutdown,
                      EditDelayDeviceShutdown);
}

// Enables the fields of the checked connection and empties those of the others, so that ReadForm
// picks up no values of a connection that is not chosen. Callers set their own values afterwards,
// since the remote switches are reset here each time.
void DevicePage::UpdateConnectionControls() {
    const bool local = RadioButtonLocal->isChecked();
    const bool remote = RadioButtonRemote->isChecked();
    const bool snmp = RadioButtonSNMP->isChecked();
    LabelSerialPort->setEnabled(local);
    ComboBoxSerialPort->setEnabled(local);
    if (!local) {
        ComboBoxSerialPort->setCurrentIndex(-1);
        EditSerialPort->hide();
        EditSerialPort->clear();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             LabelIPAddress, EditIPAddress, LabelRemoteDevice, EditRemoteDevice,
             SwitchRemotePassword, LabelRemotePassword, SwitchRemoteSensor, LabelRemoteSensor})
        w->setEnabled(remote);
    // The switches go off in any case; the password's handler drops the checksum.
    SwitchRemotePassword->setChecked(false);
    SwitchRemoteSensor->setChecked(false);
    if (!remote) {
        EditIPAddress->clear();
        EditRemoteDevice->clear();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             LabelSNMPIPAddress, EditSNMPIPAddress, LabelSNMPDevice, EditSNMPDevice,
             LabelGetCommunity, EditGetCommunity, LabelSetCommunity, EditSetCommunity})
        w->setEnabled(snmp);
    if (!snmp)
        for (QLineEdit* e : {EditSNMPIPAddress, EditSNMPDevice, EditGetCommunity, EditSetCommunity})
            e->clear();
}

// Returns 1 when the device has its own shutdown rules and 0 when a parallel group governs it; in
// the latter case the controls are cleared and disabled as a side effect. Both system settings
// must be nonzero for a group to take over.
int DevicePage::LockGroupShutdown(int slot) {
    if (INICopy.System.EnabledGroups == 0 || INICopy.System.DisableShutdownForSingleUPS == 0)
        return 1;
    for (const INI_GROUP& group : INICopy.Group)
        for (WORD member : group.UPS)
            if (member == slot + 1) {
                ClearShutdownGroups(true);
                return 0;
            }
    return 1;
}

void DevicePage::ClearShutdownGroups(bool disable) {
    for (QCheckBox* s : {SwitchAcFail, SwitchAutonomy, SwitchEnableDeviceShutdown})
        s->setChecked(false);
    // The edits are emptied after the switches go off, because each toggle runs
    // UpdateShutdownEdit, which works on the edits and on the enabled state. Disabling comes last
    // for the same reason.
    for (QLineEdit* e : {EditAcFail, EditAutonomy, EditDelayDeviceShutdown}) e->clear();
    if (!disable) return;
    for (QWidget* w : std::initializer_list<QWidget*>{
             GroupBoxSystemShutdown, SwitchAcFail, LabelAcFail, EditAcFail, SwitchAutonomy,
             LabelAutonomy, EditAutonomy, GroupBoxDeviceShutdown, SwitchEnableDeviceShutdown,
             LabelEnableDeviceShutdown, LabelDelayDeviceShutdown, EditDelayDeviceShutdown})
        w->setEnabled(false);
}

void DevicePage::RadioButtonLocalChange() {
    UpdateConnectionControls();
    // Only a default: FillStoredConnection selects the stored port after this handler has run.
    ComboBoxSerialPort->setCurrentIndex(PORT_USB_ITEM);
}

void DevicePage::RadioButtonRemoteChange() {
    UpdateConnectionControls();
    // Armed after the update above has unticked the switch, so the next tick by the user opens the
    // callout.
    RemotePasswordArmed = true;
}

void DevicePage::RadioButtonSNMPChange() {
    UpdateConnectionControls();
}

// Adjusts the shutdown groups to the chosen model. Codes with 5 or 3 at position 5, and the empty
// text of no selection, match neither branch and leave what ShowKind set.
void DevicePage::ComboBoxPRTKCodeChange() {
    const QString code = ComboBoxPRTKCode->currentText();
    if (code.size() > MODEL_CODE_LENGTH) {
        GroupBoxSystemShutdown->hide();
        GroupBoxDeviceShutdown->hide();
        // ReadForm reads the switches even while their groups are hidden, so ticks left from
        // another model would otherwise be handed on.
        for (QCheckBox* s : {SwitchAcFail, SwitchAutonomy, SwitchEnableDeviceShutdown})
            s->setChecked(false);
    } else if (code.size() > 5 && code[5] == u'1') {
        GroupBoxSystemShutdown->show();
        GroupBoxDeviceShutdown->show();
    }
}

void DevicePage::ComboBoxSerialPortChange() {
    EditSerialPort->setVisible(ComboBoxSerialPort->currentIndex() == PORT_OTHER_ITEM);
}

void DevicePage::SwitchRemotePasswordSwitch() {
    // While disarmed, neither branch runs: no callout opens and the stored checksum survives the
    // switch being set from code.
    if (!RemotePasswordArmed) return;
    if (SwitchRemotePassword->isChecked()) {
        ImageBackgroundDisableDevice->show();
        // The order of raising matters: first the cover over the page, then the callout over the
        // cover.
        ImageBackgroundDisableDevice->raise();
        CalloutRemotePassword->show();
        CalloutRemotePassword->raise();
        EditCalloutRemotePassword->setFocus();
    } else {
        RemotePasswordChecksum = 0;
    }
}

void DevicePage::SwitchRemoteSensorSwitch() {
    // The notice is for a tick made by the user; filling in a stored device that has a sensor must
    // not bring it up.
    if (SwitchRemoteSensor->isChecked() && !DevicePageLoading)
        Form->ShowPageMessage(PAGE_DEVICE, UiText(516), true);
}

// Accepts the typed password. Two empty fields mean no password; on a mismatch the callout stays
// open with both texts, and RemotePasswordChecksum keeps its value.
void DevicePage::ImageCalloutRemotePasswordClick() {
    const QString password = EditCalloutRemotePassword->text();
    if (password.isEmpty() && EditCalloutRetypePassword->text().isEmpty()) {
        RemotePasswordChecksum = 0;
    } else if (password != EditCalloutRetypePassword->text()) {
        // The message lies over the callout until it is closed.
        const PageControls& c = Form->Pages[PAGE_DEVICE];
        // Gives the order, from the top, of message, callout, cover. stackUnder works only between
        // siblings, so all three must share the same parent.
        CalloutRemotePassword->stackUnder(c.BackgroundError);
        ImageBackgroundDisableDevice->stackUnder(CalloutRemotePassword);
        PasswordMismatchShown = true;
        Form->ShowPageMessage(PAGE_DEVICE, UiText(PASSWORD_MISMATCH), true);
        return;
    } else {
        // Only the checksum is kept, not the password. The limit of 255 counts UTF-8 bytes, so a
        // letter such as ä uses two of them.
        RemotePasswordChecksum = PasswordChecksum(password.toUtf8().left(255).constData());
    }
    // A checksum of 0 stands for no password throughout the page, so the switch must not stay
    // ticked beside it.
    if (RemotePasswordChecksum == 0) SwitchRemotePassword->setChecked(false);
    CloseCallout();
}

// Drops the password altogether, unlike the abort button, which keeps a checksum that is already
// set.
void DevicePage::ImageCalloutRemotePasswordCancelClick() {
    RemotePasswordChecksum = 0;
    SwitchRemotePassword->setChecked(false);
    CloseCallout();
}

void DevicePage::ImageCalloutRemotePasswordAbortClick() {
    // A password set before stays.
    if (RemotePasswordChecksum == 0) SwitchRemotePassword->setChecked(false);
    CloseCallout();
}

void DevicePage::CloseCallout() {
    // The typed password never outlives the callout.
    EditCalloutRemotePassword->clear();
    EditCalloutRetypePassword->clear();
    CalloutRemotePassword->hide();
    ImageBackgroundDisableDevice->hide();
}

void DevicePage::ImageCloseDeviceClick() {
    // The close button serves each message of this page; the flag singles out the mismatch, after
    // which the cover and the callout have to come back to the front for another try.
    if (!PasswordMismatchShown) return;
    PasswordMismatchShown = false;
    ImageBackgroundDisableDevice->raise();
    CalloutRemotePassword->raise();
}

// Collects the controls as they are, without checking or converting. Numbers stay text, so that
// CheckDevice can judge them and Save can report an unreadable one.
DEVICE_FORM DevicePage::ReadForm() const {
    DEVICE_FORM f;
    f.Name = EditDeviceName->text();
    f.Model = ComboBoxPRTKCode->currentIndex() < 0 ? QString() : ComboBoxPRTKCode->currentText();
    // isHidden reports the widget's own setting, whereas isVisible would also be false whenever a
    // parent is not shown. The same holds for the two group tests below.
    f.Dbx = !ComboBoxTypeSTS->isHidden() && ComboBoxTypeSTS->currentIndex() == 1;
    f.Serial = EditDeviceSerialNumber->text();
    f.Connection = RadioButtonLocal->isChecked()    ? CONNECT_LOCAL
                   : RadioButtonRemote->isChecked() ? CONNECT_REMOTE
                   : RadioButtonSNMP->isChecked()   ? CONNECT_SNMP
                                                    : CONNECT_NONE;
    f.PortItem = ComboBoxSerialPort->currentIndex();
    f.Port =
        f.PortItem == PORT_OTHER_ITEM ? EditSerialPort->text() : ComboBoxSerialPort->currentText();
    f.IPAddress = EditIPAddress->text();
    f.RemoteDevice = EditRemoteDevice->text();
    f.RemoteSensor = SwitchRemoteSensor->isChecked();
    f.PasswordChecksum = RemotePasswordChecksum;
    f.SnmpAddress = EditSNMPIPAddress->text();
    f.SnmpDevice = EditSNMPDevice->text();
    f.GetCommunity = EditGetCommunity->text();
    f.SetCommunity = EditSetCommunity->text();
    f.SystemShutdownShown = !GroupBoxSystemShutdown->isHidden();
    f.DeviceShutdownShown = !GroupBoxDeviceShutdown->isHidden();
    f.AcFail = SwitchAcFail->isChecked();
    f.Autonomy = SwitchAutonomy->isChecked();
    f.DeviceShutdown = SwitchEnableDeviceShutdown->isChecked();
    f.AcFailMinutes = EditAcFail->text();
    f.AutonomyMinutes = EditAutonomy->text();
    f.DeviceShutdownSeconds = EditDelayDeviceShutdown->text();
    return f;
}

void DevicePage::ImageSaveDeviceClick() {
    const DEVICE_FORM entered = ReadForm();
    const DEVICE_CHECK check = CheckDevice(INICopy, Form->EditSlot, entered);
    // Both refusals return before StoreDevice, so the entry is written only from a form that
    // passed, and the user stays on the page to correct it.
    if (check.Failed) {
        Form->ShowPageMessage(PAGE_DEVICE, ConversionErrorMessage(check.Unreadable), true);
        return;
    }
    if (check.Text != 0) {
        Form->ShowPageMessage(PAGE_DEVICE, UiText(check.Text), true);
        return;
    }
    // A system's cabinet keeps the rules that its system's page wrote.
    const bool cabinet =
        Form->ConfigTabSelected[TAB_CBX] && IsSystemCabinet(INICopy, Form->EditSlot);
    StoreDevice(INICopy.UPS[Form->EditSlot], entered, cabinet);
    // Any selection other than the UPS or CBX tab counts as STS. The list is rebuilt after the
    // store so that it shows the new values.
    const int tab = Form->ConfigTabSelected[TAB_UPS]   ? TAB_UPS
                    : Form->ConfigTabSelected[TAB_CBX] ? TAB_CBX
                                                       : TAB_STS;
    Form->ConfigPage->FillList(tab);
    LeaveDevicePage();
}

// Leaves without saving: the snapshot from FillDevicePage replaces all of INICopy, not just the
// edited slot. A click that arrives while another page is facing is ignored, as it would otherwise
// restore an outdated snapshot.
void DevicePage::ImageConfirmDeviceClick() {
    if (Form->FacingPage() != PAGE_DEVICE) return;
    std::memcpy(&INICopy, &Form->PageSnapshot, sizeof INICopy);
    LeaveDevicePage();
}

// The common end of saving and of leaving without it; INICopy must be in its final state by now.
void DevicePage::LeaveDevicePage() {
    Form->ConfigPage->UpdateTabAvailability();
    Form->FadeBack(PAGE_DEVICE);
}
