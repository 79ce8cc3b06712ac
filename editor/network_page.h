// The network page: the agent's UDP server and port, SNMP with the system's name, location and
// contact, the HTML pages and their folder, remote commands and the protection password.
#pragma once

#include <QObject>

class CalloutBox;
class PictureButton;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class TFormSetup;

class NetworkPage : public QObject {
    Q_OBJECT

  public:
    explicit NetworkPage(TFormSetup* form);

    // The page's controls from INICopy, at start.
    void Fill();

  private:
    void BuildServerGroups(QWidget* layer);
    void BuildSnmpGroup(QWidget* layer);
    void BuildSecurityGroup(QWidget* layer);
    void BuildPasswordCallout(QWidget* layer);

    void SwitchTCPEnabledSwitch();
    void SwitchHTTPEnabledSwitch();
    void ImageHTTPFolderClick();
    void SwitchPasswordProtectionSwitch();
    void ImagePasswordProtectionClick();
    void ImagePasswordProtectionAbortClick();
    void ImagePasswordProtectionCancelClick();
    void ImageCloseNetworkClick();
    void ImageReturnNetworkClick();
    // The failed check's text slot, 0 when all pass; -1 when the port is no whole number (its
    // message is shown).
    int CheckPage() const;
    void SetProtectionSwitch(bool on);
    void CloseCallout();
    void ShowNetworkMessage(const QString& text);

    TFormSetup* Form;
    // Off while the page itself sets the protection switch: then it opens no callout.
    bool PasswordProtectionArmed = true;

    QCheckBox* SwitchTCPEnabled = nullptr;
    CalloutBox* CalloutUdpPort = nullptr;
    QLineEdit* EditUdpPort = nullptr;
    QCheckBox* SwitchHTTPEnabled = nullptr;
    CalloutBox* CalloutHTTPPath = nullptr;
    QLineEdit* EditHTTPPath = nullptr;
    PictureButton* ImageHTTPFolder = nullptr;
    QFileDialog* FolderDialog = nullptr;
    QCheckBox* SwitchSNMPEnabled = nullptr;
    QLineEdit* EditSystemName = nullptr;
    QLineEdit* EditSystemLocation = nullptr;
    QLineEdit* EditContactName = nullptr;
    QCheckBox* SwitchIgnoreCommands = nullptr;
    QCheckBox* SwitchPasswordProtection = nullptr;
    QLabel* ImageBackgroundDisableNetwork = nullptr;
    CalloutBox* CalloutPasswordProtection = nullptr;
    QLineEdit* EditNewPasswordProtection = nullptr;
    QLineEdit* EditRetypePasswordProtection = nullptr;
};
