// The notification page: three tabs (mail, SMS, network messages), each with its settings
// group and its recipient list; the settings go into INICopy on Return or before a test.
#pragma once

#include <QObject>
#include <QString>

class PictureButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QWidget;
class RecipientLists;
class TFormSetup;
class TestMessages;

enum MAIL_TAB : int { MAILTAB_MAIL, MAILTAB_SMS, MAILTAB_MESSAGE, MAILTAB_COUNT, NO_MAILTAB = -1 };

class NotificationPage : public QObject {
    Q_OBJECT

  public:
    explicit NotificationPage(TFormSetup* form);

    // Before the page turns in from the main page: the mail tab.
    void Enter();
    // The switches and radio buttons from INICopy, at start.
    void FillSwitches();
    int SelectedTab() const;
    void TabClick(int tab);

    // Check a group and store it into INICopy; true when a check failed and its message is
    // shown.
    bool StoreSmtpSettings();
    bool StoreGsmSettings();
    bool StoreMessageSettings();

    void ShowEmailMessage(const QString& text, bool closeOnly);
    // The list and its add image are usable on the selected tab.
    bool ListEnabled() const;
    bool AllComputersChosen() const;

    // Shared with the recipient lists and the tests.
    TFormSetup* Form;
    QLabel* LabelListRecipients = nullptr;
    QListWidget* ListBoxRecipients = nullptr;
    PictureButton* ImageAddRecipients = nullptr;
    PictureButton* ImageTestEmail = nullptr;
    QLabel* ImageBackgroundDisableEmail = nullptr;

  private:
    void BuildTabs(QWidget* layer);
    void BuildSmtpGroup(QWidget* layer);
    void BuildAuthenticationGroup();
    void BuildGsmGroup(QWidget* layer);
    void BuildMessageGroup(QWidget* layer);
    void BuildList(QWidget* layer);
    void SetTabLook(int tab, bool selected);

    void ShowSmtpSettings();
    void ShowAuthenticationSettings();
    void ShowGsmSettings();
    void ShowRecipientChoice();
    void EnableList();
    void ComboBoxCryptoChange();
    void ComboBoxGSMSerialPortChange();
    void ReturnClick();
    void ConfirmClick();
    // The first failed SMTP check's text slot, 0 when all pass; -1 when the port is no whole
    // number (its message is shown).
    int CheckSmtpSettings();
    int CheckGsmSettings();
    // Fails as a check does: the key could not be reached.
    bool StorePassword();
    void Refuse(int tab, int slot);

    RecipientLists* Lists = nullptr;
    TestMessages* Tests = nullptr;

    QFrame* Tabs[MAILTAB_COUNT] = {};
    PictureButton* TabImages[MAILTAB_COUNT] = {};
    QGroupBox* GroupBoxSMTPConfig = nullptr;
    QCheckBox* SwitchSMTPEnable = nullptr;
    QLabel* LabelCrypto = nullptr;
    QComboBox* ComboBoxCrypto = nullptr;
    QLineEdit* EditSMTPServer = nullptr;
    QLineEdit* EditSMTPPort = nullptr;
    QLineEdit* EditSMTPDomain = nullptr;
    QLineEdit* EditSenderName = nullptr;
    QLineEdit* EditSenderAddress = nullptr;
    QLineEdit* EditEmailSubject = nullptr;
    QWidget* SmtpLabels[6] = {};
    QGroupBox* GroupBoxAuthentication = nullptr;
    QLabel* LabelAuthentication = nullptr;
    QCheckBox* SwitchAuthentication = nullptr;
    QLabel* LabelUsername = nullptr;
    QLineEdit* EditUsername = nullptr;
    QLabel* LabelPassword = nullptr;
    QLineEdit* EditPassword = nullptr;
    QGroupBox* GroupBoxGSMConfig = nullptr;
    QCheckBox* SwitchGSMEnable = nullptr;
    QLabel* LabelGSMSerialPort = nullptr;
    QComboBox* ComboBoxGSMSerialPort = nullptr;
    QLineEdit* EditGSMSerialPort = nullptr;
    QLabel* LabelSMSCentreNumber = nullptr;
    QLineEdit* EditSMSCentreNumber = nullptr;
    QGroupBox* GroupBoxMessagesConfig = nullptr;
    QRadioButton* RadioButtonAllRecipient = nullptr;
    QRadioButton* RadioButtonSpecificRecipients = nullptr;

    // The plain password the edit was filled with: an untouched edit keeps the stored bytes.
    QString ShownPassword;
};
