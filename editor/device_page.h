// The device page: one [UPS_NN] entry of INICopy, its name, model, connection and shutdown
// settings, opened for a UPS, a CBX cabinet or an STS/DBX unit; nothing is stored before Save.
#pragma once

#include "common/config/ini_structure.h"
#include "editor/device_save.h"

#include <QObject>

class CalloutBox;
class PictureButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TFormSetup;

// The values run 0 to 2 like TAB_UPS, TAB_CBX and TAB_STS in device_records.h, so the two enums
// have to keep the same order wherever one number serves for both.
enum DEVICE_KIND : int {
    DEVKIND_UPS,
    DEVKIND_CBX,
    DEVKIND_STS,
};

class DevicePage : public QObject {
    Q_OBJECT

  public:
    explicit DevicePage(TFormSetup* form);

    // 0 the page is filled for device slot (255: a new one); 1 a new one was asked and all
    // entries are used.
    int FillDevicePage(int kind, int slot);

  private:
    // DevicePage is a QObject but no QWidget, so it cannot be the parent of a control: each Build
    // method is handed the widget to build on.
    void Build(QWidget* layer);
    void BuildIdentification(QWidget* layer);
    void BuildConnection(QWidget* layer);
    void BuildSerialPanel(QWidget* group);
    void BuildRemotePanel(QWidget* group);
    void BuildSnmpPanel(QWidget* group);
    void BuildShutdown(QWidget* layer);
    void BuildCallout(QWidget* layer);
    // A handler takes no argument, so one that needs the new state has to read it from the
    // control.
    void Connect(QCheckBox* box, void (DevicePage::*handler)());
    void Connect(QRadioButton* button, void (DevicePage::*handler)());

    void ShowKind(int kind);
    void EnableShutdownControls();
    void FillNewDevice(int kind);
    void FillStoredDevice(int kind, const INI_UPS& device);
    // A stored entry numbers its connection 0, 3 or 5 for local, remote and SNMP (see
    // StoreConnection), while DEVICE_CONNECTION counts 0, 1 and 2. For SNMP the device's address
    // is in Port, and IPAddress holds 127.0.0.1.
    void FillStoredConnection(const INI_UPS& device);
    void SetConnection(int connection);
    void SetSwitch(QCheckBox* box, bool on);

    void UpdateShutdownEdit(int which, int slot);
    void UpdateConnectionControls();
    int LockGroupShutdown(int slot);
    void ClearShutdownGroups(bool disable);

    void RadioButtonLocalChange();
    void RadioButtonRemoteChange();
    void RadioButtonSNMPChange();
    void ComboBoxPRTKCodeChange();
    void ComboBoxSerialPortChange();
    void SwitchRemotePasswordSwitch();
    void SwitchRemoteSensorSwitch();
    void ImageCalloutRemotePasswordClick();
    void ImageCalloutRemotePasswordCancelClick();
    void ImageCalloutRemotePasswordAbortClick();
    void CloseCallout();
    void ImageCloseDeviceClick();

    // The result is a copy of the values, so CheckDevice and StoreDevice can work on it without
    // any control.
    DEVICE_FORM ReadForm() const;
    void ImageSaveDeviceClick();
    void ImageConfirmDeviceClick();
    void LeaveDevicePage();

    TFormSetup* Form;
    // DEVICE_FORM carries a password only as a checksum of this type, and StoreConnection writes
    // it for a remote connection alone.
    WORD RemotePasswordChecksum = 0;
    bool RemotePasswordArmed = false;
    bool DevicePageLoading = false;
    bool PasswordMismatchShown = false;

    // One place for each DEVICE_KIND value; a further kind needs a larger array.
    QFrame* KindPanels[3] = {};
    QGroupBox* GroupBoxDeviceIdentification = nullptr;
    QLineEdit* EditDeviceName = nullptr;
    QComboBox* ComboBoxPRTKCode = nullptr;
    // When DEVICE_FORM reports DBX chosen, StoreDevice puts a '4' into the sixth character of the
    // model text.
    QComboBox* ComboBoxTypeSTS = nullptr;
    QLineEdit* EditDeviceSerialNumber = nullptr;

    QGroupBox* GroupBoxDeviceConnection = nullptr;
    // Qt lets radio buttons exclude each other by themselves only under one parent; a button group
    // does it across panels.
    QButtonGroup* ConnectionButtons = nullptr;
    QFrame* PanelSerialConnection = nullptr;
    QRadioButton* RadioButtonLocal = nullptr;
    QLabel* LabelSerialPort = nullptr;
    // The order of the items counts: 0 to 7 are COM1 to COM8, 8 is PORT_USB_ITEM and 9
    // PORT_OTHER_ITEM, and UsbRefused goes by the number.
    QComboBox* ComboBoxSerialPort = nullptr;
    QLineEdit* EditSerialPort = nullptr;
    QFrame* PanelRemoteConnection = nullptr;
    QRadioButton* RadioButtonRemote = nullptr;
    QLabel* LabelIPAddress = nullptr;
    QLineEdit* EditIPAddress = nullptr;
    QLabel* LabelRemoteDevice = nullptr;
    QLineEdit* EditRemoteDevice = nullptr;
    QCheckBox* SwitchRemotePassword = nullptr;
    QLabel* LabelRemotePassword = nullptr;
    QCheckBox* SwitchRemoteSensor = nullptr;
    QLabel* LabelRemoteSensor = nullptr;
    QFrame* PanelSNMPConnection = nullptr;
    QRadioButton* RadioButtonSNMP = nullptr;
    QLabel* LabelSNMPIPAddress = nullptr;
    QLineEdit* EditSNMPIPAddress = nullptr;
    QLabel* LabelSNMPDevice = nullptr;
    QLineEdit* EditSNMPDevice = nullptr;
    QLabel* LabelGetCommunity = nullptr;
    QLineEdit* EditGetCommunity = nullptr;
    QLabel* LabelSetCommunity = nullptr;
    QLineEdit* EditSetCommunity = nullptr;

    QGroupBox* GroupBoxSystemShutdown = nullptr;
    QCheckBox* SwitchAcFail = nullptr;
    QLabel* LabelAcFail = nullptr;
    QLineEdit* EditAcFail = nullptr;
    QCheckBox* SwitchAutonomy = nullptr;
    QLabel* LabelAutonomy = nullptr;
    QLineEdit* EditAutonomy = nullptr;
    QGroupBox* GroupBoxDeviceShutdown = nullptr;
    QCheckBox* SwitchEnableDeviceShutdown = nullptr;
    QLabel* LabelEnableDeviceShutdown = nullptr;
    QLabel* LabelDelayDeviceShutdown = nullptr;
    // Seconds, while the autonomy edit holds minutes: CheckDevice multiplies those by 60 before it
    // compares the two.
    QLineEdit* EditDelayDeviceShutdown = nullptr;

    QLabel* ImageBackgroundDisableDevice = nullptr;
    CalloutBox* CalloutRemotePassword = nullptr;
    QLineEdit* EditCalloutRemotePassword = nullptr;
    QLineEdit* EditCalloutRetypePassword = nullptr;
    PictureButton* ImageSaveDevice = nullptr;
};
