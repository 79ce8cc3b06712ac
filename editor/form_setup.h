// Confex's only window: the logo panel over a stack of thirteen pages, one facing the user at a
// time. The main page turns the others in and out; the device list fades its sub-pages.
#pragma once

#include "common/config/ini_structure.h"
#include "configui/language_flag.h"
#include "configui/message_panel.h"
#include "editor/text_table.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstddef>
#include <functional>

class CalloutBox;
class CBXSystemPage;
class DeviceListPage;
class DevicePage;
class GroupEventsPage;
class JobsPage;
class ParallelGroupPage;
class SchedulerPage;
class NetworkPage;
class NotificationPage;
class SensorPage;
class PictureButton;
class QFrame;
class QGraphicsEffect;
class QGroupBox;
class QPlainTextEdit;
class QToolButton;
class TTooltip;

// The pages in the order of the form's layers.
enum PAGE : int {
    PAGE_MAIN,
    PAGE_CONFIG,
    PAGE_JOBS,
    PAGE_SCHEDULER,
    PAGE_MAIL,
    PAGE_NETWORK,
    PAGE_INFO,
    PAGE_LANGUAGE,
    PAGE_DEVICE,
    PAGE_CBXSYSTEM,
    PAGE_SENSOR,
    PAGE_PARALLEL,
    PAGE_PARALLELJOBS,
    PAGE_COUNT,
};

// A page's layer and its message panel.
struct PageControls : MessagePanel {
    QWidget* Layer = nullptr;
    PictureButton* Return = nullptr;
};

inline constexpr int TURN_MS = 400; // each half of a turn: 0.8 s in all
inline constexpr int FADE_MS = 400;

class TFormSetup : public QWidget {
    Q_OBJECT

    friend class CBXSystemPage;
    friend class DeviceListPage;
    friend class DevicePage;
    friend class SensorPage;
    friend class JobsPage;
    friend class SchedulerPage;
    friend class ParallelGroupPage;
    friend class GroupEventsPage;
    friend class NotificationPage;
    friend class RecipientLists;
    friend class TestMessages;
    friend class NetworkPage;

  public:
    explicit TFormSetup(QWidget* parent = nullptr);
    ~TFormSetup() override;

    int MessageState = 0;
    QPointer<QObject> MessageItem;
    WORD EditSlot = 0;
    BYTE SnmpBeforeSave = 0;
    TTooltip* FormTooltip = nullptr;

    // The layer facing the user; none while a transition runs.
    PAGE FacingPage() const;
    bool InTransition() const { return Busy; }
    const PageControls& Page(PAGE page) const { return Pages[page]; }

    void ApplyTexts();
    void FillGeneralSettings();
    void ShowMainMessage(const QString& text, bool closeOnly);
    // The message panel of any other page; closeOnly is forced on pages that only inform.
    void ShowPageMessage(PAGE page, const QString& text, bool closeOnly);
    void ShowInfoMessage(const QString& text) { ShowPageMessage(PAGE_INFO, text, true); }
    void ShowLanguageMessage(const QString& text) { ShowPageMessage(PAGE_LANGUAGE, text, true); }

    // Runs a handler so that no exception reaches Qt: it is shown and the loop goes on.
    void Guarded(const std::function<void()>& handler);

    // Stores an edit's text into a configuration field as the pages store them: refused with
    // the page's message (and false) when the text holds a double quote, CR or LF.
    bool StoreTextEdit(PAGE page, const QLineEdit* edit, char* field, std::size_t size);

    // Page turns and fades; a click during one is ignored.
    void TurnIn(PAGE page);
    void TurnBack(PAGE page);
    void FadeIn(PAGE page);
    void FadeBack(PAGE page);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void BuildLogoPanel();
    void BuildPages();
    PageControls BuildPageFrame(PAGE page);
    PictureButton* AddPanelButton(QWidget* layer, const QString& name, int x, int slot,
                                  QLabel** label, const QString& labelName);
    void HidePanel(const PageControls& c);
    void OnClick(PictureButton* button, void (TFormSetup::*handler)());
    void OnClick(PictureButton* button, std::function<void()> handler);
    void CloseForm();

    // Main page and the save road.
    void BuildMainPage();
    void AddMenuButton(PAGE page, const QString& image, const QString& label, int slot, int x,
                       int y, const QString& picture);
    void ImageSaveClick();
    void ImageNotSaveClick();
    void ImageConfirmMainClick();
    void ImageAbortMainClick();
    void ImageCancelMainClick();
    void ImageCloseMainClick();
    void RectangleShieldClick();
    void SaveConfiguration();
    void RestartAndClose();
    void HideMainPanel();

    // Language page.
    void BuildLanguagePage();
    void FlagClick(int language);
    void ImageCloseLanguageClick();
    void LightFlag(int language);

    // Information page.
    void BuildInfoPage();
    void SwitchDatalogSwitch();
    void ExpanderLicenceResize();
    void ImageReturnInfoClick();
    bool StoreInfoPage();

    DeviceListPage* ConfigPage = nullptr;
    SensorPage* SensorEditor = nullptr;
    DevicePage* DeviceEditor = nullptr;
    CBXSystemPage* CBXSystemEditor = nullptr;
    JobsPage* JobsEditor = nullptr;
    SchedulerPage* SchedulerEditor = nullptr;
    ParallelGroupPage* GroupEditor = nullptr;
    GroupEventsPage* GroupEventsEditor = nullptr;
    NotificationPage* MailPage = nullptr;
    NetworkPage* NetworkEditor = nullptr;
    // INICopy as it was when a sub-page faded in; its Return with Confirm puts it back.
    INI_STRUCTURE PageSnapshot{};

    std::array<PageControls, PAGE_COUNT> Pages;
    TextTable Texts;
    bool Busy = false;
    bool Closing = false;
    int LanguageInForce = 0;
    bool ConfigTabSelected[6] = {};
    bool MailTabSelected[3] = {};

    QFrame* PanelLogo = nullptr;
    QLabel* ImageLogo = nullptr;
    QLabel* LabelTitle = nullptr;
    QLabel* LabelVersion = nullptr;
    QWidget* Viewport3D1 = nullptr;

    PictureButton* ImageSave = nullptr;
    PictureButton* ImageNotSave = nullptr;
    PictureButton* ImageCancelMain = nullptr;
    QLabel* LabelCancelMain = nullptr;
    QFrame* RectangleShield = nullptr;

    std::array<PictureButton*, LANGUAGES> Flags{};
    std::array<QGraphicsEffect*, LANGUAGES> Glows{};

    QCheckBox* SwitchEventlog = nullptr;
    QCheckBox* SwitchDatalog = nullptr;
    QCheckBox* SwitchAutoclose = nullptr;
    QCheckBox* SwitchTooltip = nullptr;
    CalloutBox* CalloutDataLog = nullptr;
    QLineEdit* EditLograte = nullptr;
    QLineEdit* EditMinimumSize = nullptr;
    QLineEdit* EditMaximumSize = nullptr;
    QLineEdit* EditSoftwareVersion = nullptr;
    QLineEdit* EditLanguageVersion = nullptr;
    QGroupBox* GroupBoxAbout = nullptr;
    QToolButton* ExpanderLicence = nullptr;
    QPlainTextEdit* MemoLicence = nullptr;
};
