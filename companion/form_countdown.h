// The countdown dialog: the seconds left before the system shutdown, the tray icon blinking
// between the countdown and the current state, and the user's cancel request.
#pragma once

#include <QWidget>

class PictureButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QTimer;
class TFormShutdown;

inline constexpr int COUNTDOWN_TICK_MS = 1000;

class TFormCountdown : public QWidget {
    Q_OBJECT

  public:
    explicit TFormCountdown(TFormShutdown& owner);

    int GetRemaining() const { return Remaining; }
    // The seconds left and the big number.
    void SetRemaining(int seconds);

    void TimerCountdownTimer();
    void ImageNotSaveClick();
    void SwitchAlwaysOnTopSwitch(bool on);

  protected:
    void showEvent(QShowEvent* event) override;
    // Only the agent ends the countdown dialog.
    void closeEvent(QCloseEvent* event) override;

  private:
    TFormShutdown& Owner;
    int Remaining = 0;
    QLabel* LabelTitle = nullptr;
    QLabel* LabelMessage = nullptr;
    QLabel* LabelMessageText = nullptr;
    QGroupBox* GroupBoxAlwaysOnTop = nullptr;
    QCheckBox* SwitchAlwaysOnTop = nullptr;
    PictureButton* ImageNotSave = nullptr;
    QTimer* TimerCountdown = nullptr;
};
