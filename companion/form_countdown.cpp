/*
 * Counts down the seconds the agent sent and makes the tray icon blink meanwhile. The owner sets
 * the number first and then shows the dialog; showing it fills in the texts and starts the
 * one-second timer. Each tick lowers the number and sets the owner's tray tip and icon by turns.
 * Nothing here shuts the system down: at zero the ticks just stop having an effect, and the cancel
 * button only sends a request through the owner.
 */
#include "companion/form_countdown.h"

#include "common/config/ini_structure.h"
#include "common/protocol/pipe_records.h"
#include "companion/form_parts.h"
#include "companion/form_shutdown.h"
#include "companion/tray_states.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>

namespace {

constexpr int TEXT_TITLE = 68;
constexpr int TEXT_MESSAGE = 74;
constexpr int TEXT_ALWAYS_ON_TOP = 75;
constexpr int TEXT_TIP_BEFORE = 69;
constexpr int TEXT_TIP_AFTER = 70;
constexpr int TEXT_HINT_CANCEL = 61;
// A bit of INI.System.OEMMode; when set, the dialog has no cancel button.
constexpr int OEM_NO_COUNTDOWN_CANCEL = 0x08;

} // namespace

// No parent is passed to QWidget, so the owner has to delete the dialog itself. The timer is a
// child and goes with it.
TFormCountdown::TFormCountdown(TFormShutdown& owner)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint),
      Owner(owner) {
    setObjectName("FormCountdown");
    setWindowTitle(UiText(TEXT_TITLE));
    setFixedSize(FORM_WIDTH, 267);
    CentreOnScreen(this);
    LabelTitle = AddLogoPanel(this);
    LabelMessage = new QLabel(this);
    LabelMessage->setObjectName("LabelMessage");
    LabelMessage->setGeometry(10, 60, 380, 24);
    auto* panel = new QWidget(this);
    panel->setObjectName("PanelMessage");
    panel->setGeometry(10, 88, 380, 80);
    // The "20" is a placeholder; ArrivedCountdown calls SetRemaining before the dialog is shown.
    LabelMessageText = new QLabel("20", panel);
    LabelMessageText->setObjectName("LabelMessageText");
    LabelMessageText->setGeometry(0, 0, 380, 80);
    LabelMessageText->setAlignment(Qt::AlignCenter);
    LabelMessageText->setFont(PixelFont("Tahoma", 40, true));
    GroupBoxAlwaysOnTop = new QGroupBox(this);
    GroupBoxAlwaysOnTop->setObjectName("GroupBoxAlwaysOnTop");
    GroupBoxAlwaysOnTop->setGeometry(10, 176, 200, 52);
    SwitchAlwaysOnTop = new QCheckBox(GroupBoxAlwaysOnTop);
    SwitchAlwaysOnTop->setObjectName("SwitchAlwaysOnTop");
    SwitchAlwaysOnTop->setGeometry(14, 22, 40, 24);
    connect(SwitchAlwaysOnTop, &QCheckBox::toggled, this, &TFormCountdown::SwitchAlwaysOnTopSwitch);
    ImageNotSave = AddPictureButton(this, "ImageNotSave", "wardusr_cancel", {350, 222, 40, 40},
                                    UiText(TEXT_HINT_CANCEL));
    connect(ImageNotSave, &PictureButton::clicked, this, &TFormCountdown::ImageNotSaveClick);
    AddNavigationImage(this, {10, 228, 32, 32});
    TimerCountdown = new QTimer(this);
    TimerCountdown->setObjectName("TimerCountdown");
    TimerCountdown->setInterval(COUNTDOWN_TICK_MS);
    connect(TimerCountdown, &QTimer::timeout, this, &TFormCountdown::TimerCountdownTimer);
}

void TFormCountdown::SetRemaining(int seconds) {
    Remaining = seconds;
    LabelMessageText->setText(QString::number(seconds));
}

// Runs again after SwitchAlwaysOnTopSwitch, because changing the window flag hides the dialog and
// SetTopMost shows it anew. The timer's start() then begins a fresh one-second interval.
void TFormCountdown::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (Owner.isVisible()) Owner.hide();
    ImageNotSave->setVisible(!(INI.System.OEMMode & OEM_NO_COUNTDOWN_CANCEL));
    LabelTitle->setText(UiText(TEXT_TITLE));
    LabelMessage->setText(UiText(TEXT_MESSAGE));
    GroupBoxAlwaysOnTop->setTitle(UiText(TEXT_ALWAYS_ON_TOP));
    TimerCountdown->start();
}

// Refuses closing by the user. ArrivedAbortCountdown deletes the object, which does not pass
// through here.
void TFormCountdown::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void TFormCountdown::TimerCountdownTimer() {
    int state = Owner.GetTrayState();
    // The timer goes on after zero; without this check the number would turn negative.
    if (Remaining <= 0) return;
    SetRemaining(Remaining - 1);
    // Odd numbers show the countdown icon, even ones the normal state: from 20 the first tick
    // gives 19 and the countdown icon, the next gives 18 and the state's icon. The last tick, to
    // 0, leaves the normal icon.
    if (Remaining % 2) {
        // The tip comes before the state, because SetTrayTip only stores the text and SetTrayState
        // puts it on the icon.
        Owner.SetTrayTip(TRAY_COUNTDOWN, TipAround(TEXT_TIP_BEFORE, Remaining, TEXT_TIP_AFTER));
        Owner.SetTrayState(TRAY_COUNTDOWN);
    } else {
        Owner.SetTrayTip(TRAY_ONBATTERY,
                         TipAround(TEXT_ON_BATTERY_BEFORE, Remaining, TEXT_ON_BATTERY_AFTER));
        Owner.SetTrayState(state);
    }
}

void TFormCountdown::ImageNotSaveClick() {
    // Stops the number and the blinking at once; the dialog itself stays until the agent's
    // MEX_ABORTCOUNTDOWN.
    TimerCountdown->stop();
    Owner.RequestSend(MEX_CANCELCOUNTDOWN);
}

void TFormCountdown::SwitchAlwaysOnTopSwitch(bool on) {
    SetTopMost(this, on);
}
