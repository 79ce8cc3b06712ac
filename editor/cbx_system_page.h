// The CBX system page: one [Mod_NN] entry of INICopy, its name and cabinets A-D, and the
// shutdown rules it writes into every cabinet's device entry on Save.
#pragma once

#include <QObject>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class TFormSetup;

inline constexpr int CABINETS = 4;

class CBXSystemPage : public QObject {
    Q_OBJECT

  public:
    explicit CBXSystemPage(TFormSetup* form);

    // 0 the page is filled for entry slot (255: a new one); 1 a new one was asked and all
    // entries are used.
    int OpenCBXSystem(int slot);

  private:
    void Build(QWidget* layer);
    void BuildShutdown(QWidget* layer);
    void FillCabinetBox(QComboBox* combo);
    // The device number chosen in a cabinet box; -1 for none.
    int ChosenCabinet(const QComboBox* combo) const;
    void UpdateCBXSystemShutdown(int rule, int entry);
    void ShowCBXSystemTree(int entry);
    void StoreCabinetShutdown(int device);
    // The first failed check's text slot, 0 when all pass; a text that is no number shows
    // the conversion message itself and answers -1.
    int CheckSystem();
    void ImageSaveCBXSystemClick();
    void ImageConfirmCBXSystemClick();
    void LeaveCBXSystemPage();

    TFormSetup* Form;
    QLineEdit* EditCBXSystemName = nullptr;
    QComboBox* Cabinets[CABINETS] = {};
    QCheckBox* SwitchCBXAcFail = nullptr;
    QLineEdit* EditCBXAcFail = nullptr;
    QCheckBox* SwitchCBXAutonomy = nullptr;
    QLineEdit* EditCBXAutonomy = nullptr;
    QGroupBox* GroupBoxCBXDeviceShutdown = nullptr;
    QCheckBox* SwitchCBXEnableDeviceShutdown = nullptr;
    QLabel* LabelCBXEnableDeviceShutdown = nullptr;
    QLineEdit* EditCBXDelayDeviceShutdown = nullptr;
    QTreeWidget* TreeViewCBXSystem = nullptr;
};
