// The sensor page: one [Sensor_NN] entry of INICopy, its device and index, thresholds and the
// digital input and output; nothing is stored before Save.
#pragma once

#include <QObject>

class PictureButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TFormSetup;

class SensorPage : public QObject {
    Q_OBJECT

  public:
    explicit SensorPage(TFormSetup* form);

    // 0 the page is filled; 1 no device takes a sensor; 2 a new entry (slot 255) was asked
    // and all are used.
    int OpenSensor(int slot);

  private:
    void Build(QWidget* layer);
    void ShowSensorTypeFields();
    void SaveClick();
    // The first failed check's text slot, 0 when all pass; a text that is no number shows
    // the conversion message itself and answers -1.
    int CheckAndStore();
    void ConfirmClick();

    TFormSetup* Form;
    QLineEdit* EditSensorName = nullptr;
    QComboBox* ComboBoxSensorType = nullptr;
    QComboBox* ComboBoxSensorDeviceName = nullptr;
    QSpinBox* SpinBoxSensorIndex = nullptr;
    QLineEdit* EditTempUpThreshold = nullptr;
    QLineEdit* EditTempDownThreshold = nullptr;
    QGroupBox* GroupBoxSensorHumidityThresholds = nullptr;
    QLineEdit* EditHumUpThresold = nullptr;
    QLineEdit* EditHumDownThreshold = nullptr;
    QGroupBox* GroupBoxDigitalInputLogic = nullptr;
    QRadioButton* RadioButtonNormallyOpen = nullptr;
    QRadioButton* RadioButtonNormallyClose = nullptr;
    QGroupBox* GroupBoxDigitalOutputLogic = nullptr;
    QCheckBox* SwitchOutputOnSensorAlarm = nullptr;
    QCheckBox* SwitchOutputOnDeviceAlarm = nullptr;
    PictureButton* ImageSaveSensor = nullptr;
};
