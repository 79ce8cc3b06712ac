/*
 * Builds the network page and moves its settings between the controls and INICopy. Fill copies the
 * stored values into the controls; ImageReturnNetworkClick has CheckPage look them over and, if
 * nothing is refused, stores them and turns back. The password goes its own way: its switch opens
 * a callout, whose buttons act on INICopy at once and not on return. PasswordProtectionArmed keeps
 * Fill from opening that callout. A mismatch message lowers the callout, and closing the message
 * raises it again.
 */
#include "editor/network_page.h"

#include "common/config/connection_kinds.h"
#include "common/config/ini_structure.h"
#include "common/protocol/password_checksum.h"
#include "editor/form_setup.h"
#include "editor/page_controls.h"
#include "gui/callout_box.h"
#include "gui/gui_texts.h"
#include "gui/number_reader.h"
#include "gui/picture_button.h"
#include "gui/text_rule.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <cstring>

namespace {

// Stored when the port field is empty, which CheckPage lets pass only while the TCP switch is off.
constexpr WORD DEFAULT_PORT = 33000;
// The agent's client socket takes the port + 2.
constexpr qint64 LOWEST_PORT = 1000;
// 65533 + 2 = 65535, the highest port number there is.
constexpr qint64 HIGHEST_PORT = 65533;
constexpr int FOLDER_TOO_LONG = 559;

QCheckBox* AddSwitch(TextTable& texts, QWidget* parent, const char* name, const char* label,
                     int slot, int y) {
    auto* box = MakeControl<QCheckBox>(parent, name, {14, y + 1, 24, 24});
    texts.AddText(MakeControl<QLabel>(parent, label, {46, y, 300, 26}), slot);
    return box;
}

CalloutBox* AddCallout(QWidget* parent, const char* name, QRect place) {
    auto* callout = MakeControl<CalloutBox>(parent, name, place);
    callout->SetColor(QColor(245, 245, 220));
    callout->SetCalloutPosition(CalloutBox::Side::Top);
    callout->SetCalloutOffset(14);
    callout->hide();
    return callout;
}

} // namespace

// Only builds and connects; the values come with Fill. The password part is built after the
// groups, because later children lie on top of earlier ones and its grey layer has to cover them.
NetworkPage::NetworkPage(TFormSetup* form) : QObject(form), Form(form) {
    QWidget* layer = form->Pages[PAGE_NETWORK].Layer;
    BuildServerGroups(layer);
    BuildSnmpGroup(layer);
    BuildSecurityGroup(layer);
    BuildPasswordCallout(layer);
    const PageControls& c = form->Pages[PAGE_NETWORK];
    form->OnClick(c.Return, [this] { ImageReturnNetworkClick(); });
    form->OnClick(c.Close, [this] { ImageCloseNetworkClick(); });
}

void NetworkPage::BuildServerGroups(QWidget* layer) {
    TextTable& texts = Form->Texts;
    auto* tcp = MakeControl<QGroupBox>(layer, "GroupBoxTcpIpService", {20, 16, 370, 150});
    texts.AddText(tcp, 31);
    SwitchTCPEnabled = AddSwitch(texts, tcp, "SwitchTCPEnabled", "LabelServerEnabled", 35, 30);
    CalloutUdpPort = AddCallout(tcp, "CalloutUdpPort", {8, 62, 354, 78});
    texts.AddText(MakeControl<QLabel>(CalloutUdpPort, "LabelUdpPort", {12, 24, 200, 26}), 33);
    EditUdpPort = MakeControl<QLineEdit>(CalloutUdpPort, "EditUdpPort", {220, 24, 120, 26});
    // The signal also fires when code changes the switch, so Fill opens and closes the callout
    // through the same handler as a click.
    connect(SwitchTCPEnabled, &QCheckBox::toggled, this,
            [this] { Form->Guarded([this] { SwitchTCPEnabledSwitch(); }); });

    auto* http = MakeControl<QGroupBox>(layer, "GroupBoxHTTPService", {20, 180, 370, 170});
    texts.AddText(http, 39);
    SwitchHTTPEnabled = AddSwitch(texts, http, "SwitchHTTPEnabled", "LabelHTTPEnabled", 41, 30);
    CalloutHTTPPath = AddCallout(http, "CalloutHTTPPath", {8, 62, 354, 100});
    texts.AddText(MakeControl<QLabel>(CalloutHTTPPath, "LabelHTTPPath", {12, 20, 280, 24}), 42);
    EditHTTPPath = MakeControl<QLineEdit>(CalloutHTTPPath, "EditHTTPPath", {12, 50, 276, 26});
    ImageHTTPFolder = MakeCommandImage(CalloutHTTPPath, "ImageHTTPFolder", "cmd_browse", {296, 40});
    texts.AddHint(ImageHTTPFolder, 523);
    Form->OnClick(ImageHTTPFolder, [this] { ImageHTTPFolderClick(); });
    connect(SwitchHTTPEnabled, &QCheckBox::toggled, this,
            [this] { Form->Guarded([this] { SwitchHTTPEnabledSwitch(); }); });
}

void NetworkPage::BuildSnmpGroup(QWidget* layer) {
    TextTable& texts = Form->Texts;
    auto* snmp = MakeControl<QGroupBox>(layer, "GroupBoxSNMPService", {410, 16, 370, 180});
    texts.AddText(snmp, 32);
    SwitchSNMPEnabled = AddSwitch(texts, snmp, "SwitchSNMPEnabled", "LabelSNMPEnabled", 40, 30);
    // Field points to the member that receives the edit, so one loop can set all three. The rows
    // lie 36 apart, at 66, 102 and 138.
    struct Row {
        const char* Label;
        int Slot;
        const char* Edit;
        QLineEdit** Field;
    };
    const Row rows[] = {{"LabelSystemName", 18, "EditSystemName", &EditSystemName},
                        {"LabelSystemLocation", 19, "EditSystemLocation", &EditSystemLocation},
                        {"LabelSystemContact", 20, "EditContactName", &EditContactName}};
    for (int i = 0; i < 3; ++i) {
        texts.AddText(MakeControl<QLabel>(snmp, rows[i].Label, {14, 66 + i * 36, 130, 26}),
                      rows[i].Slot);
        *rows[i].Field = MakeControl<QLineEdit>(snmp, rows[i].Edit, {150, 66 + i * 36, 206, 26});
    }
}

void NetworkPage::BuildSecurityGroup(QWidget* layer) {
    TextTable& texts = Form->Texts;
    auto* security = MakeControl<QGroupBox>(layer, "GroupBoxNetworkSecurity", {410, 210, 370, 110});
    texts.AddText(security, 36);
    SwitchIgnoreCommands =
        AddSwitch(texts, security, "SwitchIgnoreCommands", "LabelIgnoreCommands", 37, 30);
    SwitchPasswordProtection =
        AddSwitch(texts, security, "SwitchPasswordProtection", "LabelPasswordProtection", 38, 66);
    connect(SwitchPasswordProtection, &QCheckBox::toggled, this,
            [this] { Form->Guarded([this] { SwitchPasswordProtectionSwitch(); }); });
}

void NetworkPage::BuildPasswordCallout(QWidget* layer) {
    TextTable& texts = Form->Texts;
    // Covers the whole layer while the callout is open, so the mouse cannot reach the groups
    // behind it. It is made before the callout, which therefore lies above it.
    ImageBackgroundDisableNetwork = MakeControl<QLabel>(layer, "ImageBackgroundDisableNetwork",
                                                        {0, 0, layer->width(), layer->height()});
    ImageBackgroundDisableNetwork->setStyleSheet(
        QStringLiteral("background: rgba(167, 167, 167, 150);"));
    ImageBackgroundDisableNetwork->hide();
    CalloutPasswordProtection =
        AddCallout(layer, "CalloutPasswordProtection", {410, 320, 370, 180});
    QWidget* c = CalloutPasswordProtection;
    texts.AddText(MakeControl<QLabel>(c, "LabelNewPasswordProtection", {14, 20, 160, 26}), 125);
    EditNewPasswordProtection =
        MakeControl<QLineEdit>(c, "EditNewPasswordProtection", {180, 20, 176, 26});
    texts.AddText(MakeControl<QLabel>(c, "LabelRetypePasswordProtection", {14, 56, 160, 26}), 126);
    EditRetypePasswordProtection =
        MakeControl<QLineEdit>(c, "EditRetypePasswordProtection", {180, 56, 176, 26});
    for (QLineEdit* edit : {EditNewPasswordProtection, EditRetypePasswordProtection})
        edit->setEchoMode(QLineEdit::Password);
    PictureButton* accept =
        MakeCommandImage(c, "ImagePasswordProtection", "cmd_confirm", {196, 110});
    PictureButton* cancel =
        MakeCommandImage(c, "ImagePasswordProtectionCancel", "cmd_clear", {252, 110});
    PictureButton* abort =
        MakeCommandImage(c, "ImagePasswordProtectionAbort", "cmd_close", {308, 110});
    texts.AddHint(accept, 520);
    texts.AddHint(abort, 518);
    texts.AddHint(cancel, 521);
    Form->OnClick(accept, [this] { ImagePasswordProtectionClick(); });
    Form->OnClick(cancel, [this] { ImagePasswordProtectionCancelClick(); });
    Form->OnClick(abort, [this] { ImagePasswordProtectionAbortClick(); });
}

void NetworkPage::Fill() {
    const INI_NETWORK& net = INICopy.Network;
    const INI_SYSTEM& system = INICopy.System;
    // The port and the folder with the page, so that what was loaded survives its switch off.
    EditUdpPort->setText(QString::number(net.Port));
    EditHTTPPath->setText(FieldText(net.HTTPPath));
    // A switch that already has the right state emits nothing and its handler does not run; the
    // field then holds just what was set above.
    SwitchTCPEnabled->setChecked(net.Server != 0);
    SwitchSNMPEnabled->setChecked(net.SNMP != 0);
    EditSystemName->setText(FieldText(system.Name));
    EditSystemLocation->setText(FieldText(system.Location));
    EditContactName->setText(FieldText(system.Contact));
    SwitchHTTPEnabled->setChecked(net.HTTP != 0);
    SwitchIgnoreCommands->setChecked(system.IgnoreRemoteUPSCommands != 0);
    // Without this, setting the switch for a stored password would act like a click and open the
    // callout for a new one. It must be armed again afterwards, or the switch would do nothing.
    PasswordProtectionArmed = false;
    SwitchPasswordProtection->setChecked(system.PasswordProtection != 0);
    PasswordProtectionArmed = true;
}

// Turning on reloads the port from INICopy, replacing a number typed but not yet returned. Turning
// off only hides the field; its text stays and is still checked and stored on return.
void NetworkPage::SwitchTCPEnabledSwitch() {
    if (SwitchTCPEnabled->isChecked()) {
        EditUdpPort->setText(QString::number(INICopy.Network.Port));
        CalloutUdpPort->show();
    } else {
        CalloutUdpPort->hide();
    }
}

void NetworkPage::SwitchHTTPEnabledSwitch() {
    if (SwitchHTTPEnabled->isChecked()) {
        EditHTTPPath->setText(FieldText(INICopy.Network.HTTPPath));
        CalloutHTTPPath->show();
    } else {
        CalloutHTTPPath->hide();
    }
}

// The dialog is made on first use and kept, with the form as its owner. It opens without blocking:
// the folder arrives later through fileSelected, and a cancelled dialog leaves the field as it
// was.
void NetworkPage::ImageHTTPFolderClick() {
    if (!FolderDialog) {
        FolderDialog = new QFileDialog(Form, UiText(42));
        FolderDialog->setObjectName(QStringLiteral("FileDialogHTTPPath"));
        FolderDialog->setFileMode(QFileDialog::Directory);
        FolderDialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        connect(FolderDialog, &QFileDialog::fileSelected, this,
                [this](const QString& folder) { EditHTTPPath->setText(folder); });
    }
    if (!EditHTTPPath->text().isEmpty()) FolderDialog->setDirectory(EditHTTPPath->text());
    FolderDialog->open();
}

void NetworkPage::ShowNetworkMessage(const QString& text) {
    Form->ShowPageMessage(PAGE_NETWORK, text, true);
}

// Turning on stores nothing yet, as the password counts only once it is accepted in the callout.
// Turning off clears the stored checksum at once, so turning on again calls for a new password.
void NetworkPage::SwitchPasswordProtectionSwitch() {
    if (!PasswordProtectionArmed) return;
    if (SwitchPasswordProtection->isChecked()) {
        ImageBackgroundDisableNetwork->show();
        CalloutPasswordProtection->show();
        CalloutPasswordProtection->raise();
    } else {
        INICopy.System.PasswordProtection = 0;
    }
}

void NetworkPage::SetProtectionSwitch(bool on) {
    SwitchPasswordProtection->setChecked(on);
}

void NetworkPage::CloseCallout() {
    CalloutPasswordProtection->hide();
    ImageBackgroundDisableNetwork->hide();
}

// Two empty entries mean no protection. Entries that differ, such as "abc" and an empty one, give
// message 241 and leave both the callout and the stored value as they were.
void NetworkPage::ImagePasswordProtectionClick() {
    const QString typed = EditNewPasswordProtection->text();
    if (typed.isEmpty() && EditRetypePasswordProtection->text().isEmpty()) {
        INICopy.System.PasswordProtection = 0;
    } else if (typed != EditRetypePasswordProtection->text()) {
        // Lowered so that it does not cover the message; ImageCloseNetworkClick brings it back.
        CalloutPasswordProtection->lower();
        ShowNetworkMessage(UiText(241));
        return;
    } else {
        INICopy.System.PasswordProtection = PasswordChecksum(typed.toUtf8().constData());
    }
    // 0 stands for no protection, so the switch has to follow, whether the 0 came from empty
    // entries or from the checksum itself.
    if (INICopy.System.PasswordProtection == 0) SetProtectionSwitch(false);
    CloseCallout();
}

// Unlike Abort, this drops a stored checksum.
void NetworkPage::ImagePasswordProtectionCancelClick() {
    INICopy.System.PasswordProtection = 0;
    SetProtectionSwitch(false);
    CloseCallout();
}

// Stores no password; with no checksum stored, the switch goes back to off so that it agrees with
// INICopy.
void NetworkPage::ImagePasswordProtectionAbortClick() {
    if (INICopy.System.PasswordProtection == 0) SetProtectionSwitch(false);
    CloseCallout();
}

// A lowered callout still counts as visible, which is how it is known to be waiting behind the
// message.
void NetworkPage::ImageCloseNetworkClick() {
    if (CalloutPasswordProtection->isVisible()) CalloutPasswordProtection->raise();
}

// Checks the page without changing anything. 0 means it can be stored, a positive number is the
// text to show, and -1 stands for a port that is no whole number, where the caller makes the
// message from the typed text.
int NetworkPage::CheckPage() const {
    const QString portText = EditUdpPort->text();
    if (SwitchTCPEnabled->isChecked() && portText.isEmpty()) return 290;
    // Checked even with the switch off, because the port is stored either way.
    if (!portText.isEmpty()) {
        const std::optional<qint64> port = ReadWholeNumber(portText);
        if (!port) return -1;
        // Both limits are allowed: 1000 and 65533 pass, 999 and 65534 are refused.
        if (*port < LOWEST_PORT || *port > HIGHEST_PORT) return 290;
    }
    // SNMP cannot be switched off while a device in the edited copy is connected through it.
    // Entries with an empty name are skipped.
    if (!SwitchSNMPEnabled->isChecked())
        for (const INI_UPS& device : INICopy.UPS)
            // The device page stores its SNMP choice as Connection 5.
            if (device.Name[0] &&
                (device.Connection == CONN_SNMP || device.Connection == CONN_TCPIP4))
                return 291;
    // All four texts must be storable, but only the folder is also checked for length. That is
    // counted in UTF-8 bytes with one kept for the closing zero: a field of 64 bytes would take
    // 63, and a letter outside ASCII uses two or more.
    for (const QLineEdit* edit :
         {EditHTTPPath, EditSystemName, EditSystemLocation, EditContactName})
        if (!StorableText(edit->text())) return TEXT_RULE_MESSAGE;
    // A folder cut short would be another folder.
    if (static_cast<std::size_t>(EditHTTPPath->text().toUtf8().size()) >=
        sizeof INICopy.Network.HTTPPath)
        return FOLDER_TOO_LONG;
    return 0;
}

// Nothing is written before CheckPage has passed, so a refused page leaves INICopy as it was. The
// password is missing from the list because the callout has already stored it.
void NetworkPage::ImageReturnNetworkClick() {
    if (const int refusal = CheckPage()) {
        ShowNetworkMessage(refusal > 0 ? UiText(refusal)
                                       : ConversionErrorMessage(EditUdpPort->text()));
        return;
    }
    INI_NETWORK& net = INICopy.Network;
    INI_SYSTEM& system = INICopy.System;
    // CheckPage has read this same text, so the number is there and at most 65533, which fits a
    // WORD. An empty field gives 33000.
    net.Port = EditUdpPort->text().isEmpty()
                   ? DEFAULT_PORT
                   : static_cast<WORD>(*ReadWholeNumber(EditUdpPort->text()));
    net.Server = SwitchTCPEnabled->isChecked() ? 1 : 0;
    system.IgnoreRemoteUPSCommands = SwitchIgnoreCommands->isChecked() ? 1 : 0;
    net.SNMP = SwitchSNMPEnabled->isChecked() ? 1 : 0;
    net.HTTP = SwitchHTTPEnabled->isChecked() ? 1 : 0;
    StoreTextField(net.HTTPPath, sizeof net.HTTPPath, EditHTTPPath->text());
    StoreTextField(system.Name, sizeof system.Name, EditSystemName->text());
    StoreTextField(system.Location, sizeof system.Location, EditSystemLocation->text());
    StoreTextField(system.Contact, sizeof system.Contact, EditContactName->text());
    Form->TurnBack(PAGE_NETWORK);
}
