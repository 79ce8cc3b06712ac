/*
 * Shows three tabs of settings, for mail, SMS and network messages, and carries their values
 * between the controls and INICopy. TabClick marks the chosen tab in the form and lets the Show
 * methods refill the controls from INICopy, so typed values outlive a tab change only once stored.
 * The Store methods go the other way: they check a group, write it into INICopy and return true
 * when the page has to stay. ReturnClick runs them in turn before the page turns back. Deleting
 * recipients and sending tests is left to two helper objects, between which ConfirmClick chooses
 * by the form's message state.
 */
#include "editor/notification_page.h"

#include "common/config/email_password.h"
#include "common/config/ini_structure.h"
#include "common/messages/gsm_modem.h"
#include "configui/address_check.h"
#include "configui/combo_texts.h"
#include "editor/form_setup.h"
#include "editor/page_controls.h"
#include "editor/recipient_lists.h"
#include "editor/test_messages.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/number_reader.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/text_rule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// One entry per tab, in the order of MAIL_TAB, because the tab number is the index.
struct TabLook {
    // Also the selector in SetTabLook's style sheet, so it has to match the panel's object name.
    const char* Panel;
    const char* Image;
    const char* Picture;
    // Text slot of the heading that TabClick puts above the recipient list.
    int ListTitle;
};
constexpr TabLook TabLooks[MAILTAB_COUNT] = {
    {"PanelTabMail", "ImageTabMail", "cmd_mail", 53},
    {"PanelTabSMS", "ImageTabSMS", "cmd_sms", 62},
    {"PanelTabMessage", "ImageTabMessage", "cmd_message", 63},
};

// Text slots of the checks that have no text of their own in the page's set.
constexpr int NAME_REFUSED = 556;
constexpr int PASSWORD_TOO_LONG = 557;
// StorePassword fills this text's %1 with the system's error text.
constexpr int PASSWORD_NOT_PROTECTED = 558;

// Index of "OTHER..." in the port list: COM1 to COM8 take 0 to 7 and USB takes 8. It has to move
// with that list.
constexpr int GSM_OTHER_PORT = 9;
// Indexed by the crypto item: choosing item 1 puts 587 into the port edit.
constexpr WORD CRYPTO_PORTS[] = {25, 587, 465};

constexpr int LABEL_X = 12;
constexpr int LABEL_W = 134;
constexpr int EDIT_X = 150;
constexpr int EDIT_W = 166;
constexpr int ROW_STEP = 31;
constexpr int FIRST_ROW = 26;

// Rows count from 0 and are 31 pixels apart: row 2 starts at 26 + 2 * 31 = 88.
QRect LabelPlace(int row) {
    return {LABEL_X, FIRST_ROW + row * ROW_STEP, LABEL_W, 26};
}
QRect EditPlace(int row) {
    return {EDIT_X, FIRST_ROW + row * ROW_STEP, EDIT_W, 26};
}
// A 24 pixel box set one pixel lower sits in the middle of the 26 pixel row.
QRect SwitchPlace(int row) {
    return {EDIT_X, FIRST_ROW + row * ROW_STEP + 1, 24, 24};
}

// The size comes from the array itself, so a caller cannot pass a wrong one; a plain pointer does
// not compile here.
template <std::size_t N> void Store(char (&field)[N], const QLineEdit* edit) {
    StoreTextField(field, N, edit->text());
}

// Field limits count bytes, not characters: an "é" takes two.
std::size_t Utf8Size(const QString& text) {
    return static_cast<std::size_t>(text.toUtf8().size());
}

} // namespace

NotificationPage::NotificationPage(TFormSetup* form) : QObject(form), Form(form) {
    QWidget* layer = form->Pages[PAGE_MAIL].Layer;
    BuildTabs(layer);
    BuildSmtpGroup(layer);
    BuildGsmGroup(layer);
    BuildMessageGroup(layer);
    BuildList(layer);
    // Both helpers get the page itself and share its public controls, so they are created after
    // BuildList has made these.
    Lists = new RecipientLists(this);
    Tests = new TestMessages(this);
    const PageControls& c = form->Pages[PAGE_MAIL];
    form->OnClick(c.Return, [this] { ReturnClick(); });
    form->OnClick(c.Confirm, [this] { ConfirmClick(); });
    form->OnClick(c.Close, [this] { Lists->CalloutToFront(); });
}

void NotificationPage::BuildTabs(QWidget* layer) {
    for (int t = 0; t < MAILTAB_COUNT; ++t) {
        const TabLook& look = TabLooks[t];
        auto* panel = MakeControl<QFrame>(layer, look.Panel, {20, 16 + t * 72, 64, 56});
        auto* image = MakeControl<PictureButton>(panel, look.Image, {0, 0, 64, 56});
        Form->OnClick(image, [this, t] { TabClick(t); });
        Tabs[t] = panel;
        TabImages[t] = image;
        SetTabLook(t, false);
    }
}

// The style names the panel by its object name, so the picture button inside does not take on the
// background or the rounded corners.
void NotificationPage::SetTabLook(int tab, bool selected) {
    Tabs[tab]->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border-radius: 6px; }")
            .arg(QString::fromLatin1(TabLooks[tab].Panel),
                 selected ? QStringLiteral("#00aef0") : QStringLiteral("#e0e0e0")));
    // On the selected tab's colour the picture turns white.
    TabImages[tab]->SetPicture(
        RenderPicture(QString::fromLatin1(TabLooks[tab].Picture), {40, 40},
                      selected ? std::optional<QColor>(Qt::white) : std::nullopt));
}

void NotificationPage::BuildSmtpGroup(QWidget* layer) {
    TextTable& texts = Form->Texts;
    GroupBoxSMTPConfig = MakeControl<QGroupBox>(layer, "GroupBoxSMTPConfig", {96, 8, 330, 430});
    texts.AddText(GroupBoxSMTPConfig, 176);
    QGroupBox* g = GroupBoxSMTPConfig;
    texts.AddText(MakeControl<QLabel>(g, "LabelSMTPEnable", LabelPlace(0)), 178);
    SwitchSMTPEnable = MakeControl<QCheckBox>(g, "SwitchSMTPEnable", SwitchPlace(0));
    LabelCrypto = MakeControl<QLabel>(g, "LabelCrypto", LabelPlace(1));
    texts.AddText(LabelCrypto, 442);
    ComboBoxCrypto = MakeControl<QComboBox>(g, "ComboBoxCrypto", EditPlace(1));
    // The item order is fixed by use: the index is what INICopy stores as Crypto and what picks
    // the port from CRYPTO_PORTS.
    texts.AddCombo(ComboBoxCrypto, [](QComboBox* box) {
        const int items[] = {194, 195, 196};
        FillTextCombo(box, items, 3);
    });
    // Field points to the member that receives the new edit, so one loop can fill six different
    // members.
    struct Row {
        const char* Label;
        int Slot; // 0: the form's own text
        const char* Edit;
        QLineEdit** Field;
    };
    const Row rows[] = {
        {"LabelSMTPServer", 179, "EditSMTPServer", &EditSMTPServer},
        {"LabelSMTPPort", 0, "EditSMTPPort", &EditSMTPPort},
        {"LabelSMTPDomain", 180, "EditSMTPDomain", &EditSMTPDomain},
        {"LabelSenderName", 181, "EditSenderName", &EditSenderName},
        {"LabelSenderAddress", 182, "EditSenderAddress", &EditSenderAddress},
        {"LabelEmailSubject", 313, "EditEmailSubject", &EditEmailSubject},
    };
    // The count has to agree with both rows and SmtpLabels. Rows 0 and 1 are taken by the switch
    // and the crypto box, hence i + 2.
    for (int i = 0; i < 6; ++i) {
        auto* label = MakeControl<QLabel>(g, rows[i].Label, LabelPlace(i + 2));
        if (rows[i].Slot)
            texts.AddText(label, rows[i].Slot);
        else
            label->setText(QStringLiteral("SMTP port"));
        // Kept so that ShowSmtpSettings can grey the labels together with their edits.
        SmtpLabels[i] = label;
        *rows[i].Field = MakeControl<QLineEdit>(g, rows[i].Edit, EditPlace(i + 2));
    }
    BuildAuthenticationGroup();
    connect(SwitchSMTPEnable, &QCheckBox::toggled, this,
            [this] { Form->Guarded([this] { ShowSmtpSettings(); }); });
    connect(ComboBoxCrypto, &QComboBox::currentIndexChanged, this,
            [this] { Form->Guarded([this] { ComboBoxCryptoChange(); }); });
}

void NotificationPage::BuildAuthenticationGroup() {
    TextTable& texts = Form->Texts;
    // Starts below the last edit row: 26 + 8 * 31 + 6 = 280, and with a height of 124 it ends at
    // 404, inside the 430 of the outer group.
    GroupBoxAuthentication = MakeControl<QGroupBox>(GroupBoxSMTPConfig, "GroupBoxAuthentication",
                                                    {6, FIRST_ROW + 8 * ROW_STEP + 6, 318, 124});
    texts.AddText(GroupBoxAuthentication, 392);
    QGroupBox* g = GroupBoxAuthentication;
    LabelAuthentication = MakeControl<QLabel>(g, "LabelAuthentication", LabelPlace(0));
    // Text 140 is the device pages' switch-off label; the login label has a slot of its own.
    texts.AddText(LabelAuthentication, 563);
    SwitchAuthentication = MakeControl<QCheckBox>(g, "SwitchAuthentication", SwitchPlace(0));
    LabelUsername = MakeControl<QLabel>(g, "LabelUsername", LabelPlace(1));
    texts.AddText(LabelUsername, 393);
    // The group itself starts 6 pixels in, so an edit 6 narrower ends at 6 + 150 + 160 = 316,
    // level with the right edge of the edits above.
    EditUsername = MakeControl<QLineEdit>(g, "EditUsername", EditPlace(1).adjusted(0, 0, -6, 0));
    LabelPassword = MakeControl<QLabel>(g, "LabelPassword", LabelPlace(2));
    texts.AddText(LabelPassword, 394);
    EditPassword = MakeControl<QLineEdit>(g, "EditPassword", EditPlace(2).adjusted(0, 0, -6, 0));
    EditPassword->setEchoMode(QLineEdit::Password);
    connect(SwitchAuthentication, &QCheckBox::toggled, this,
            [this] { Form->Guarded([this] { ShowAuthenticationSettings(); }); });
}

void NotificationPage::BuildGsmGroup(QWidget* layer) {
    TextTable& texts = Form->Texts;
    // The three settings groups share one place on the layer; TabClick shows the one that belongs
    // to the tab.
    GroupBoxGSMConfig = MakeControl<QGroupBox>(layer, "GroupBoxGSMConfig", {96, 8, 330, 200});
    texts.AddText(GroupBoxGSMConfig, 185);
    QGroupBox* g = GroupBoxGSMConfig;
    texts.AddText(MakeControl<QLabel>(g, "LabelGSMEnable", LabelPlace(0)), 186);
    SwitchGSMEnable = MakeControl<QCheckBox>(g, "SwitchGSMEnable", SwitchPlace(0));
    LabelGSMSerialPort = MakeControl<QLabel>(g, "LabelGSMSerialPort", LabelPlace(1));
    texts.AddText(LabelGSMSerialPort, 187);
    ComboBoxGSMSerialPort = MakeControl<QComboBox>(g, "ComboBoxGSMSerialPort", EditPlace(1));
    ComboBoxGSMSerialPort->setMaxVisibleItems(10);
    // For all items but the last, the text itself is stored as the port name. "OTHER..." must stay
    // at index GSM_OTHER_PORT.
    texts.AddCombo(ComboBoxGSMSerialPort, [](QComboBox* box) {
        box->clear();
        for (int i = 1; i <= 8; ++i) box->addItem(QStringLiteral("COM%1").arg(i));
        box->addItem(QStringLiteral("USB"));
        box->addItem(QStringLiteral("OTHER..."));
    });
    // Row 2 stays blank unless "OTHER..." is chosen; the edit then takes the port's name.
    EditGSMSerialPort = MakeControl<QLineEdit>(g, "EditGSMSerialPort", EditPlace(2));
    EditGSMSerialPort->hide();
    LabelSMSCentreNumber = MakeControl<QLabel>(g, "LabelSMSCentreNumber", LabelPlace(3));
    texts.AddText(LabelSMSCentreNumber, 188);
    EditSMSCentreNumber = MakeControl<QLineEdit>(g, "EditSMSCentreNumber", EditPlace(3));
    GroupBoxGSMConfig->hide();
    connect(SwitchGSMEnable, &QCheckBox::toggled, this,
            [this] { Form->Guarded([this] { ShowGsmSettings(); }); });
    connect(ComboBoxGSMSerialPort, &QComboBox::currentIndexChanged, this,
            [this] { Form->Guarded([this] { ComboBoxGSMSerialPortChange(); }); });
}

void NotificationPage::BuildMessageGroup(QWidget* layer) {
    TextTable& texts = Form->Texts;
    GroupBoxMessagesConfig =
        MakeControl<QGroupBox>(layer, "GroupBoxMessagesConfig", {96, 8, 330, 110});
    texts.AddText(GroupBoxMessagesConfig, 198);
    RadioButtonAllRecipient = MakeControl<QRadioButton>(
        GroupBoxMessagesConfig, "RadioButtonAllRecipient", {LABEL_X, FIRST_ROW, 300, 26});
    texts.AddText(RadioButtonAllRecipient, 199);
    RadioButtonSpecificRecipients =
        MakeControl<QRadioButton>(GroupBoxMessagesConfig, "RadioButtonSpecificRecipients",
                                  {LABEL_X, FIRST_ROW + 36, 300, 26});
    texts.AddText(RadioButtonSpecificRecipients, 200);
    GroupBoxMessagesConfig->hide();
    // One handler for the pair: the one turned on decides.
    connect(RadioButtonAllRecipient, &QRadioButton::toggled, this,
            [this] { Form->Guarded([this] { ShowRecipientChoice(); }); });
}

void NotificationPage::BuildList(QWidget* layer) {
    LabelListRecipients = MakeControl<QLabel>(layer, "LabelListRecipients", {440, 8, 344, 28});
    LabelListRecipients->setFont(PixelFont(QStringLiteral("Tahoma"), 18, true));
    Form->Texts.AddText(LabelListRecipients, 53);
    auto* line = MakeControl<QFrame>(layer, "LineListRecipients", {440, 38, 344, 2});
    line->setStyleSheet(QStringLiteral("background: #00aef0;"));
    ListBoxRecipients = MakeControl<QListWidget>(layer, "ListBoxRecipients", {440, 44, 344, 380});
    ListBoxRecipients->setAlternatingRowColors(true);
    ListBoxRecipients->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ImageAddRecipients = MakeCommandImage(layer, "ImageAddRecipients", "cmd_add", {672, 434});
    Form->Texts.AddHint(ImageAddRecipients, 519);
    ImageTestEmail = MakeCommandImage(layer, "ImageTestEmail", "cmd_test", {736, 434});
    // Covers the whole layer and, as the last control made here, lies above the earlier ones. The
    // layer must have its final size by now, since the label takes it only once.
    ImageBackgroundDisableEmail = MakeControl<QLabel>(layer, "ImageBackgroundDisableEmail",
                                                      {0, 0, layer->width(), layer->height()});
    ImageBackgroundDisableEmail->setStyleSheet(
        QStringLiteral("background: rgba(167, 167, 167, 150);"));
    ImageBackgroundDisableEmail->hide();
}

// Does nothing if the mail tab is already marked as selected, since TabClick then returns at once.
void NotificationPage::Enter() {
    TabClick(MAILTAB_MAIL);
}

// A switch that already has the stored state sends no toggled signal, so its Show method need not
// run here; TabClick calls the Show methods itself.
void NotificationPage::FillSwitches() {
    SwitchSMTPEnable->setChecked(INICopy.EmailConfig.Allowed != 0);
    SwitchGSMEnable->setChecked(INICopy.SMSConfig.Allowed != 0);
    (INICopy.MessConfigType ? RadioButtonSpecificRecipients : RadioButtonAllRecipient)
        ->setChecked(true);
}

// The selection lives in the form's flags, not in this class. NO_MAILTAB is the answer until a
// first tab has been chosen.
int NotificationPage::SelectedTab() const {
    for (int t = 0; t < MAILTAB_COUNT; ++t)
        if (Form->MailTabSelected[t]) return t;
    return NO_MAILTAB;
}

// Switches the tab and reloads all groups, not just the visible one.
void NotificationPage::TabClick(int tab) {
    const int selected = SelectedTab();
    // This early return also keeps typed values: Refuse calls TabClick for the failed group, and
    // if its tab is open the user can correct the text in place.
    if (selected == tab) return;
    if (selected != NO_MAILTAB) SetTabLook(selected, false);
    SetTabLook(tab, true);
    // Rewriting all flags leaves exactly one set. It has to come before the Show methods, which
    // reach SelectedTab through EnableList.
    for (int t = 0; t < MAILTAB_COUNT; ++t) Form->MailTabSelected[t] = t == tab;
    LabelListRecipients->setText(UiText(TabLooks[tab].ListTitle));
    Lists->HideCallouts();
    GroupBoxSMTPConfig->setVisible(tab == MAILTAB_MAIL);
    GroupBoxGSMConfig->setVisible(tab == MAILTAB_SMS);
    GroupBoxMessagesConfig->setVisible(tab == MAILTAB_MESSAGE);
    // Typed and not yet stored values go: every tab change shows the edited copy.
    ShowRecipientChoice();
    ShowGsmSettings();
    // Runs before the login part because it sets the login switch. That switch signals only a
    // change of state, so ShowAuthenticationSettings is also called directly to reload the login
    // in the other case.
    ShowSmtpSettings();
    ShowAuthenticationSettings();
    Lists->Fill(tab);
}

// The deciding control differs by tab: the group's own switch for mail and SMS, but for messages
// the choice of specific recipients. With no tab selected the list is off.
bool NotificationPage::ListEnabled() const {
    switch (SelectedTab()) {
    case MAILTAB_MAIL:
        return SwitchSMTPEnable->isChecked();
    case MAILTAB_SMS:
        return SwitchGSMEnable->isChecked();
    case MAILTAB_MESSAGE:
        return !AllComputersChosen();
    default:
        return false;
    }
}

bool NotificationPage::AllComputersChosen() const {
    return RadioButtonAllRecipient->isChecked();
}

// Looks at the selected tab only, so a Show method of a hidden group can call it without
// disturbing the list in view.
void NotificationPage::EnableList() {
    const bool enabled = ListEnabled();
    ListBoxRecipients->setEnabled(enabled);
    ImageAddRecipients->setEnabled(enabled);
}

// Fills the group from INICopy when the switch is on. When it is off the controls are emptied and
// greyed but INICopy is left alone, so switching on again brings the stored values back.
void NotificationPage::ShowSmtpSettings() {
    const INI_EMAILCONFIG& mail = INICopy.EmailConfig;
    const bool on = SwitchSMTPEnable->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(LabelCrypto), static_cast<QWidget*>(ComboBoxCrypto)})
        w->setEnabled(on);
    for (QWidget* label : SmtpLabels) label->setEnabled(on);
    QLineEdit* edits[] = {EditSMTPServer, EditSMTPPort,      EditSMTPDomain,
                          EditSenderName, EditSenderAddress, EditEmailSubject};
    for (QLineEdit* edit : edits) edit->setEnabled(on);
    // The crypto item first: its change puts a usual port into the edit, which the stored
    // port then replaces.
    ComboBoxCrypto->setCurrentIndex(on ? (mail.Crypto <= 2 ? mail.Crypto : -1) : -1);
    if (on) {
        EditSMTPServer->setText(FieldText(mail.Server));
        EditSMTPPort->setText(QString::number(mail.Port));
        EditSMTPDomain->setText(FieldText(mail.Domain));
        EditSenderName->setText(FieldText(mail.Name));
        EditSenderAddress->setText(FieldText(mail.Address));
        EditEmailSubject->setText(FieldText(mail.Subject));
    } else {
        for (QLineEdit* edit : edits) edit->clear();
    }
    for (QWidget* w :
         {static_cast<QWidget*>(GroupBoxAuthentication), static_cast<QWidget*>(LabelAuthentication),
          static_cast<QWidget*>(SwitchAuthentication)})
        w->setEnabled(on);
    // Login can be on only together with SMTP. A change of state here runs
    // ShowAuthenticationSettings through the toggled signal.
    SwitchAuthentication->setChecked(on && mail.AuthAllowed != 0);
    EnableList();
}

// Fills the login from INICopy and notes in ShownPassword what the password edit was given, which
// StorePassword later compares with the edit.
void NotificationPage::ShowAuthenticationSettings() {
    const bool on = SwitchAuthentication->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(LabelUsername), static_cast<QWidget*>(EditUsername),
                       static_cast<QWidget*>(LabelPassword), static_cast<QWidget*>(EditPassword)})
        w->setEnabled(on);
    // Cleared first, so that login off and a password that cannot be opened both end with an empty
    // edit and an empty ShownPassword.
    ShownPassword.clear();
    if (on) {
        EditUsername->setText(FieldText(INICopy.EmailConfig.Login));
        // A value this computer cannot open shows as empty and is kept unless one is typed.
        const auto plain = UnprotectEmailPassword(
            std::string(INICopy.EmailConfig.Password,
                        strnlen(INICopy.EmailConfig.Password, EMAIL_PASSWORD_SIZE)));
        if (plain) ShownPassword = QString::fromUtf8(plain->data(), plain->size());
    } else {
        EditUsername->clear();
    }
    // Edit and ShownPassword must leave here equal; a difference later means that the user typed.
    EditPassword->setText(ShownPassword);
}

// Shows the stored port as a list item if there is one, or else as free text under "OTHER...". A
// stored "COM3" selects index 2; a name not in the list goes into the edit and selects index 9.
// With no port stored, nothing is selected.
void NotificationPage::ShowGsmSettings() {
    const INI_SMSCONFIG& sms = INICopy.SMSConfig;
    const bool on = SwitchGSMEnable->isChecked();
    for (QWidget* w :
         {static_cast<QWidget*>(LabelGSMSerialPort), static_cast<QWidget*>(ComboBoxGSMSerialPort),
          static_cast<QWidget*>(LabelSMSCentreNumber), static_cast<QWidget*>(EditSMSCentreNumber)})
        w->setEnabled(on);
    if (on && sms.Port[0]) {
        const int item = FindComboItem(sms.Port, ComboBoxGSMSerialPort);
        // An index equal to the item count means that the stored name is not in the list.
        if (item < ComboBoxGSMSerialPort->count()) {
            ComboBoxGSMSerialPort->setCurrentIndex(item);
        } else {
            EditGSMSerialPort->setText(FieldText(sms.Port));
            ComboBoxGSMSerialPort->setCurrentIndex(GSM_OTHER_PORT);
        }
    } else {
        ComboBoxGSMSerialPort->setCurrentIndex(-1);
    }
    // Set here as well as in the change handler, because selecting the index that is already
    // current sends no signal.
    EditGSMSerialPort->setVisible(on && ComboBoxGSMSerialPort->currentIndex() == GSM_OTHER_PORT);
    EditSMSCentreNumber->setText(on ? FieldText(sms.SMSCentre) : QString());
    EnableList();
}

// Also runs on the mail and SMS tabs during a tab change; the early return then keeps it from
// touching a list that is not the message list.
void NotificationPage::ShowRecipientChoice() {
    EnableList();
    if (SelectedTab() != MAILTAB_MESSAGE) return;
    // The stored computers stay; only the list shows none while all computers are chosen.
    if (AllComputersChosen())
        Lists->Clear();
    else
        Lists->Fill(MAILTAB_MESSAGE);
}

void NotificationPage::ComboBoxCryptoChange() {
    const int item = ComboBoxCrypto->currentIndex();
    // The test keeps index -1, set when the group is switched off, from reaching the port table.
    if (item >= 0 && item <= 2) EditSMTPPort->setText(QString::number(CRYPTO_PORTS[item]));
}

void NotificationPage::ComboBoxGSMSerialPortChange() {
    const bool other = ComboBoxGSMSerialPort->currentIndex() == GSM_OTHER_PORT;
    EditGSMSerialPort->setVisible(other);
}

void NotificationPage::ShowEmailMessage(const QString& text, bool closeOnly) {
    Form->ShowPageMessage(PAGE_MAIL, text, closeOnly);
}

// Shows the message and opens the tab of the failed group, which may not be the one the user is
// on, as ReturnClick checks mail and SMS from any tab.
void NotificationPage::Refuse(int tab, int slot) {
    ShowEmailMessage(UiText(slot), true);
    TabClick(tab);
}

// Returns at the first failure, so the order decides which message appears: missing values, then
// characters, then the form of addresses, then numbers and lengths.
int NotificationPage::CheckSmtpSettings() {
    if (EditSMTPServer->text().isEmpty()) return 266;
    if (EditSMTPPort->text().isEmpty()) return 267;
    const bool login = SwitchAuthentication->isChecked();
    if (login && EditUsername->text().isEmpty()) return 263;
    const INI_EMAILCONFIG& mail = INICopy.EmailConfig;
    // The user name is tested even with login off; ShowAuthenticationSettings has emptied the edit
    // by then.
    for (const QLineEdit* edit : {EditSMTPServer, EditSMTPDomain, EditSenderName, EditSenderAddress,
                                  EditEmailSubject, EditUsername})
        if (!StorableText(edit->text())) return TEXT_RULE_MESSAGE;
    const std::string server = EditSMTPServer->text().toStdString();
    const std::string domain = EditSMTPDomain->text().toStdString();
    // One byte less than the field leaves room for the closing zero. The server is required, while
    // the domain and the sender address below may be empty.
    if (!IsHostAddress(server, sizeof mail.Server - 1)) return NAME_REFUSED;
    if (!domain.empty() && !IsHostAddress(domain, sizeof mail.Domain - 1)) return NAME_REFUSED;
    const std::string sender = EditSenderAddress->text().toStdString();
    if (!sender.empty() && !IsEmailAddress(sender, sizeof mail.Address - 1)) return 265;
    const std::optional<qint64> port = ReadWholeNumber(EditSMTPPort->text());
    // This message quotes the typed text and so cannot be given as a slot; -1 tells
    // StoreSmtpSettings that it has already been shown.
    if (!port) {
        ShowEmailMessage(ConversionErrorMessage(EditSMTPPort->text()), true);
        return -1;
    }
    // Both 0 and 65536 are refused, with the same text as an empty port. The range also lets
    // StoreSmtpSettings narrow the value to a WORD without loss.
    if (*port < 1 || *port > 65535) return 267;
    if (login && Utf8Size(EditPassword->text()) > EMAIL_PASSWORD_MAX_LENGTH)
        return PASSWORD_TOO_LONG;
    return 0;
}

bool NotificationPage::StoreSmtpSettings() {
    INI_EMAILCONFIG& mail = INICopy.EmailConfig;
    mail.Allowed = SwitchSMTPEnable->isChecked() ? 1 : 0;
    // A switched off group is not checked, and its other fields keep their stored values.
    if (!mail.Allowed) return false;
    if (const int refusal = CheckSmtpSettings()) {
        if (refusal > 0) Refuse(MAILTAB_MAIL, refusal);
        return true;
    }
    // Comes before the other fields because it can still fail; server, port and the rest then stay
    // as they were.
    if (!StorePassword()) return true;
    Store(mail.Server, EditSMTPServer);
    Store(mail.Domain, EditSMTPDomain);
    Store(mail.Name, EditSenderName);
    Store(mail.Address, EditSenderAddress);
    Store(mail.Subject, EditEmailSubject);
    // With no item selected the index is -1, which is stored as 0.
    mail.Crypto = static_cast<BYTE>(std::max(0, ComboBoxCrypto->currentIndex()));
    // Can be dereferenced without a test because CheckSmtpSettings has already read the same text
    // as a number.
    mail.Port = static_cast<WORD>(*ReadWholeNumber(EditSMTPPort->text()));
    mail.AuthAllowed = SwitchAuthentication->isChecked() ? 1 : 0;
    Store(mail.Login, EditUsername);
    return false;
}

// Returns true on success, the reverse of the Store methods above. An untouched edit leaves the
// stored bytes alone; login off hands on an empty password instead of the edit's text.
bool NotificationPage::StorePassword() {
    INI_EMAILCONFIG& mail = INICopy.EmailConfig;
    const QString typed = SwitchAuthentication->isChecked() ? EditPassword->text() : QString();
    // Sealing anew would change the stored bytes at every visit.
    if (SwitchAuthentication->isChecked() && typed == ShownPassword) return true;
    const QByteArray plain = typed.toUtf8();
    const int error =
        StoreEmailPassword(std::string_view(plain.constData(), plain.size()), mail.Password);
    if (error == 0) {
        // Makes the stored text the new reference, so a second Return without typing does not seal
        // it again.
        ShownPassword = typed;
        return true;
    }
    // The result is an errno value: EMSGSIZE has a text of its own, any other is named by the
    // system's error text.
    ShowEmailMessage(
        error == EMSGSIZE
            ? UiText(PASSWORD_TOO_LONG)
            : UiText(PASSWORD_NOT_PROTECTED).arg(QString::fromUtf8(std::strerror(error))),
        true);
    TabClick(MAILTAB_MAIL);
    return false;
}

// Checks the port first, then the centre number. The free port text is tested only for "OTHER...",
// as the other items are fixed names.
int NotificationPage::CheckGsmSettings() {
    const int item = ComboBoxGSMSerialPort->currentIndex();
    const bool other = item == GSM_OTHER_PORT;
    if (item < 0 || (other && EditGSMSerialPort->text().isEmpty())) return 267;
    if (EditSMSCentreNumber->text().isEmpty()) return 268;
    if (other && !StorableText(EditGSMSerialPort->text())) return TEXT_RULE_MESSAGE;
    // A port path cut short would name another device.
    if (other && Utf8Size(EditGSMSerialPort->text()) >= sizeof INICopy.SMSConfig.Port) return 267;
    if (!IsInternationalNumber(EditSMSCentreNumber->text().toStdString().c_str())) return 268;
    return 0;
}

// Works like StoreSmtpSettings, but every refusal here has a slot, so there is no -1 to tell
// apart.
bool NotificationPage::StoreGsmSettings() {
    INI_SMSCONFIG& sms = INICopy.SMSConfig;
    sms.Allowed = SwitchGSMEnable->isChecked() ? 1 : 0;
    if (!sms.Allowed) return false;
    if (const int refusal = CheckGsmSettings()) {
        Refuse(MAILTAB_SMS, refusal);
        return true;
    }
    const bool other = ComboBoxGSMSerialPort->currentIndex() == GSM_OTHER_PORT;
    StoreTextField(sms.Port, sizeof sms.Port,
                   other ? EditGSMSerialPort->text() : ComboBoxGSMSerialPort->currentText());
    Store(sms.SMSCentre, EditSMSCentreNumber);
    return false;
}

// Has nothing to check; the constant false lets ReturnClick chain it with the other two.
bool NotificationPage::StoreMessageSettings() {
    INICopy.MessConfigType = AllComputersChosen() ? 0 : 1;
    return false;
}

void NotificationPage::ReturnClick() {
    // The chain stops at the first refusal. If SMS is refused, the mail group is already in
    // INICopy, so the tab change made by Refuse shows its new values.
    if (StoreSmtpSettings() || StoreGsmSettings() || StoreMessageSettings()) return;
    Form->TurnBack(PAGE_MAIL);
}

void NotificationPage::ConfirmClick() {
    // The confirm image acts for this page only while it is the one facing the user.
    if (Form->FacingPage() != PAGE_MAIL) return;
    // The message on show decides what confirming means: the even states delete recipients and the
    // odd ones run a test.
    switch (Form->MessageState) {
    case 8:
    case 10:
    case 12:
        Lists->ConfirmDelete();
        break;
    case 9:
    case 11:
    case 13:
        Tests->Run();
        break;
    default:
        break;
    }
}
