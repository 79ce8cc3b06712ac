// The companion's main form, hidden all its life except as the shutdown-request form: it
// owns the tray icon with its six states and menu, acts on the agent's frames and hands the
// user's requests to the pipe thread.
#pragma once

#include "companion/companion_options.h"
#include "companion/form_countdown.h"
#include "companion/form_message.h"
#include "companion/tray_states.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>

class PictureButton;
class PipeClient;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;
class QTimer;
struct PIPE_FRAME;

inline constexpr int TRAY_TIMER_MS = 10000;

class TFormShutdown : public QWidget {
    Q_OBJECT

  public:
    // pipe: where the requests go (it outlives the form); none for a form only looked at.
    TFormShutdown(const COMPANION_OPTIONS& options, PipeClient* pipe);
    ~TFormShutdown() override;

    // The agent's frame, on the GUI thread; signals ProcessMessage when done.
    void DispatchAgentFrame(const PIPE_FRAME& frame);

    void AddTrayIcon();
    void SetTrayState(int n);
    void DeleteTrayIcon();
    // The tip of a state as the icon will show it.
    QString TrayTip(int state) const { return Tips[state]; }
    void SetTrayTip(int state, const QString& tip);
    // The icon of the state that shows now; the tray icon object, for tests and tools.
    int ShownTrayState() const { return Shown; }
    QSystemTrayIcon* TrayIcon() const { return Tray; }
    QMenu* Menu() const { return MainMenu; }

    int GetTrayState() const { return TrayState; }
    std::uint32_t GetRequestDelay() const { return RequestDelay; }
    int GetRequestSystemShutdown() const { return RequestSystemShutdown; }
    int GetRequestDeviceShutdown() const { return RequestDeviceShutdown; }
    // Hands a request of that kind, with what the form holds, to the pipe thread.
    void RequestSend(std::uint8_t kind);

    // The dialogs, none while they do not exist.
    QPointer<TFormCountdown> CountdownForm;
    QPointer<TFormMessage> MessageForm;

    // The form's handlers.
    void TimerTrayTimer();
    void SwitchSystemShutdownSwitch(bool on);
    void ImageSaveClick();
    void ImageNotSaveClick();
    void ItemMonitorMenuClick();
    void ItemMenuSetupClick();
    void ItemMenuShutClick();
    void ItemMenuAboutClick();
    void ItemMenuCloseClick();

  protected:
    // The request form has no close button; a window manager's close cancels it.
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildRequestForm();
    void BuildMenu();
    void LoadTrayIcons();
    void ArrivedChangeIcon(const PIPE_FRAME& frame);
    void ArrivedCountdown(const PIPE_FRAME& frame);
    void ArrivedAbortCountdown();
    void ArrivedAbortMex();
    void ArrivedMessage(const PIPE_FRAME& frame);
    void ArrivedAbortApp();
    void Launch(const char* program);

    const COMPANION_OPTIONS Options;
    PipeClient* Pipe;
    int TrayState = TRAY_NORMAL;
    int Shown = TRAY_NORMAL;
    std::uint32_t RequestDelay = 0;
    std::uint8_t RequestSystemShutdown = 0;
    std::uint8_t RequestDeviceShutdown = 0;
    std::uint8_t RequestFormOpen = 0;
    bool TrayWindow = false; // the desktop offers a tray and the icon is in it
    std::array<QIcon, TRAY_STATES> TrayIcons;
    std::array<QString, TRAY_STATES> Tips;

    QLabel* LabelTitle = nullptr;
    QGroupBox* GroupBoxSystemShutdown = nullptr;
    QCheckBox* SwitchSystemShutdown = nullptr;
    QWidget* CalloutSystemShutdown = nullptr;
    QLabel* LabelSystemShutdown = nullptr;
    QLineEdit* EditSystemShutdown = nullptr;
    QGroupBox* GroupBoxDeviceShutdown = nullptr;
    QCheckBox* SwitchDeviceShutdown = nullptr;
    PictureButton* ImageSave = nullptr;
    PictureButton* ImageNotSave = nullptr;
    QTimer* TimerTray = nullptr;
    QMenu* MainMenu = nullptr;
    QSystemTrayIcon* Tray = nullptr;
};
