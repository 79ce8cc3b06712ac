// Guidra's only window: the logo bar, the left picture and four pages that turn like the faces
// of a cube, leading from the language over the first device and its shutdown to Finish.
#pragma once

#include "common/ini_structure.h"
#include "configui/language_flag.h"
#include "configui/logo_panel.h"
#include "configui/message_panel.h"

#include <QWidget>
#include <array>
#include <functional>

class PictureButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QGraphicsEffect;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TTooltip;

inline constexpr int WIZARD_PAGES = 4;
inline constexpr int WIZARD_TURN_MS = 200; // each half of a turn

class TFormWizard : public QWidget {
    Q_OBJECT

  public:
    explicit TFormWizard(QWidget* parent = nullptr);
    ~TFormWizard() override;

    // 0 the save question, 1 a notice after which Close ends the program, 2 the restart
    // question, 4 the cancel question.
    int MessageState = 0;
    TTooltip* FormTooltip = nullptr;

    // The page facing the user (0-3); -1 while a turn runs.
    int FacingPage() const;

    void ApplyWizardTexts();
    void FillWizardPages();
    void ShowWizardMessage(const QString& text, bool closeOnly);
    void UpdateWizardConnection();
    void UpdateWizardShutdownEdit(int which);
    // 0 passed and written into [UPS_00] of INICopy, 1 refused with its message shown.
    int CheckUpsPage();
    int CheckShutdownPage();

  private:
    struct Navigation {
        PictureButton* Cancel = nullptr;
        PictureButton* Confex = nullptr;
        PictureButton* Next = nullptr;
        PictureButton* Back = nullptr;
    };

    void BuildPages();
    void BuildPageLayer(int page);
    void BuildNavigation(int page);
    void BuildWelcomePage();
    void BuildDevicePage();
    void BuildShutdownPage();
    void BuildFinishPage();
    void BuildMessagePanel();
    void OnClick(PictureButton* button, std::function<void()> handler);
    void CloseWizard();

    // Page turns: the check of the page left, then the turn.
    void Turn(int from, int to, const std::function<int()>& check);
    void ImageConfexClick();
    void FlagClick(int language);
    void LightFlag(int language);
    void ComboBoxPRTKCodeChange();
    void ComboBoxSerialPortChange();
    void RadioButtonLocalChange();
    void SelectPort(const QString& port);
    // The shown shutdown edit of which as a delay: 0 passed, else the text slot of its refusal.
    int ReadDelay(int which, WORD minimum, WORD& value) const;

    // Finish and the panel's buttons.
    void ImageNextPage4Click();
    void ImageConfirmMainClick();
    void ImageAbortMainClick();
    void ImageCancelMainClick();
    void ImageCloseMainClick();
    void RectangleShieldClick();
    void HideWizardPanel();
    void SaveAndAskRestart();
    void RestartAndClose();
    void ShowCloseOnly(int slot);

    bool Busy = false;
    int LanguageInForce = 0;

    LogoPanel Logo;
    QLabel* ImageWizard = nullptr;
    QWidget* Viewport3D1 = nullptr;
    std::array<QWidget*, WIZARD_PAGES> Layers{}; // LayerPage1 ..
    std::array<QWidget*, WIZARD_PAGES> Panels{}; // PanelPage1Layer .., what each page shows
    std::array<Navigation, WIZARD_PAGES> Nav{};
    std::array<QLabel*, WIZARD_PAGES> Footers{};

    std::array<QLabel*, 7> WelcomeLabels{};
    QGroupBox* GroupBoxLanguage = nullptr;
    std::array<PictureButton*, LANGUAGES> Flags{};
    std::array<QGraphicsEffect*, LANGUAGES> Glows{};

    QLabel* Label1Page2 = nullptr;
    QGroupBox* GroupBoxUPSData = nullptr;
    QLabel* LabelUPSName = nullptr;
    QLineEdit* EditUPSName = nullptr;
    QLabel* LabelPRTKCode = nullptr;
    QComboBox* ComboBoxPRTKCode = nullptr;
    QGroupBox* GroupBoxUPSConnection = nullptr;
    QRadioButton* RadioButtonLocal = nullptr;
    QComboBox* ComboBoxSerialPort = nullptr;
    QLineEdit* EditSerialPort = nullptr;
    QRadioButton* RadioButtonRemote = nullptr;
    QLineEdit* EditIPAddress = nullptr;

    QLabel* Label1Page3 = nullptr;
    QGroupBox* GroupBoxSystemShutdown = nullptr;
    QGroupBox* GroupBoxUPSShutdown = nullptr;
    std::array<QCheckBox*, 3> Switches{}; // after mains failure, autonomy, UPS shutdown
    std::array<QLineEdit*, 3> DelayEdits{};
    std::array<QLabel*, 3> DelayLabels{};
    QLabel* LabelUPSShutdown = nullptr;

    std::array<QLabel*, 4> FinishLabels{};

    MessagePanel Panel;
    PictureButton* ImageCancelMain = nullptr;
    QLabel* LabelCancelMain = nullptr;
    ShieldButton Shield;
};
