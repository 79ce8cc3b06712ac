/*
 * Holds the companion's tray icon and menu, the shutdown request form, and the handling of the
 * agent's frames. Frames enter at DispatchAgentFrame, which changes the icon, opens or deletes the
 * two dialogs, or ends the program. Requests leave through RequestSend, which the dialogs use too.
 * TrayState keeps the last state other than the countdown, so the icon can return to it after
 * blinking. Tips and icons are held per state and reach the tray through AddTrayIcon or
 * SetTrayState.
 */
#include "companion/form_shutdown.h"

#include "common/config/ini_structure.h"
#include "common/language_texts.h"
#include "common/system_info.h"
#include "companion/companion_trace.h"
#include "companion/form_countdown.h"
#include "companion/form_message.h"
#include "companion/form_parts.h"
#include "companion/pipe_client.h"
#include "companion/pipe_frames.h"
#include "companion/program_launch.h"
#include "companion/shutdown_right.h"
#include "gui/callout_box.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstring>

namespace {

// The TEXT_ values are numbers of language texts for UiText.
constexpr int TEXT_TITLE = 102;
constexpr int TEXT_SYSTEM_SHUTDOWN = 68;
constexpr int TEXT_DEVICE_SHUTDOWN = 114;
constexpr int TEXT_DELAY = 141;
constexpr int TEXT_NOT_ALLOWED = 115;
constexpr int TEXT_DELAY_MISSING = 153;
constexpr int TEXT_CLOSE_REFUSED = 78;
constexpr int TEXT_STOP_AGENT = 58;
constexpr int TEXT_HINT_SEND = 59;
constexpr int TEXT_HINT_CANCEL = 60;
// A bit of INI.System.OEMMode; when set, the menu shows only the About item.
constexpr int OEM_MENU_ABOUT_ONLY = 0x04;
constexpr const char* DEFAULT_DELAY = "60";
constexpr const char* CAPTION = "Warden";

// One row of the tray menu. A separator has text 0 and no Click; Click is a member function, so
// BuildMenu can connect each row in the same way.
struct MENU_ITEM {
    const char* Name;
    int Text; // 0: a separator
    void (TFormShutdown::*Click)();
};
// The menu shows its items in this order.
constexpr MENU_ITEM MENU_ITEMS[] = {
    {"ItemMonitorMenu", 53, &TFormShutdown::ItemMonitorMenuClick}, {"N2", 0, nullptr},
    {"ItemMenuSetup", 54, &TFormShutdown::ItemMenuSetupClick},     {"N3", 0, nullptr},
    {"ItemMenuShut", 55, &TFormShutdown::ItemMenuShutClick},       {"N4", 0, nullptr},
    {"ItemMenuAbout", 112, &TFormShutdown::ItemMenuAboutClick},    {"N5", 0, nullptr},
    {"ItemMenuClose", 57, &TFormShutdown::ItemMenuCloseClick},
};

QGroupBox* AddGroupBox(QWidget* parent, const char* name, int text, const QRect& geometry) {
    auto* box = new QGroupBox(UiText(text), parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    return box;
}

QCheckBox* AddSwitch(QWidget* parent, const char* name, const QRect& geometry) {
    auto* sw = new QCheckBox(parent);
    sw->setObjectName(name);
    sw->setGeometry(geometry);
    return sw;
}

// The delay as a whole number of seconds that the frame's 16-bit field holds.
bool ReadDelay(const QString& text, std::uint32_t& delay) {
    bool ok = false;
    // Fails on an empty text, a sign of minus or anything that is not a decimal number. 65535 is
    // accepted and 65536 refused, and delay is left unchanged on failure.
    uint value = text.toUInt(&ok, 10);
    if (!ok || value > 0xFFFF) return false;
    delay = value;
    return true;
}

} // namespace

// The order matters: the menu, the tips and the icons must exist before the tray object takes
// them. The tray icon is not shown here; TimerTrayTimer does that once the desktop offers a tray.
// The form itself stays hidden until the menu asks for it.
TFormShutdown::TFormShutdown(const COMPANION_OPTIONS& options, PipeClient* pipe)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowStaysOnTopHint),
      Options(options), Pipe(pipe) {
    setObjectName("FormShutdown");
    setWindowTitle(UiText(TEXT_TITLE));
    setFixedSize(FORM_WIDTH, 257);
    CentreOnScreen(this);
    LabelTitle = AddLogoPanel(this);
    LabelTitle->setText(UiText(TEXT_TITLE));
    BuildRequestForm();
    BuildMenu();
    // Tips are cut to TRAY_TIP_MAX here and in SetTrayTip, so no stored tip is longer.
    for (int i = 0; i < TRAY_STATES; ++i)
        Tips[i] = UiText(TRAY_STATE_TABLE[i].TipText).left(TRAY_TIP_MAX);
    LoadTrayIcons();
    Tray = new QSystemTrayIcon(this);
    Tray->setObjectName("TrayIcon");
    Tray->setContextMenu(MainMenu);
    Tray->setIcon(TrayIcons[TrayState]);
    Tray->setToolTip(Tips[TrayState]);
    TimerTray = new QTimer(this);
    TimerTray->setObjectName("TimerTray");
    TimerTray->setInterval(TRAY_TIMER_MS);
    connect(TimerTray, &QTimer::timeout, this, &TFormShutdown::TimerTrayTimer);
    TimerTray->start();
    hide();
}

// The two dialogs were created without a parent, so Qt does not delete them with this window. They
// also keep a reference to it and must not outlive it. Deleting a null pointer does nothing.
TFormShutdown::~TFormShutdown() {
    DebugPrintUser("\nFormClose");
    DeleteTrayIcon();
    delete MessageForm;
    delete CountdownForm;
}

void TFormShutdown::BuildRequestForm() {
    GroupBoxSystemShutdown =
        AddGroupBox(this, "GroupBoxSystemShutdown", TEXT_SYSTEM_SHUTDOWN, {10, 58, 380, 82});
    SwitchSystemShutdown =
        AddSwitch(GroupBoxSystemShutdown, "SwitchSystemShutdown", {14, 34, 40, 24});
    auto* callout = new CalloutBox(GroupBoxSystemShutdown);
    callout->SetColor(ArgbColor(COLOR_TOOLTIP));
    callout->SetCalloutPosition(CalloutBox::Side::Top);
    callout->setObjectName("CalloutSystemShutdown");
    callout->setGeometry(70, 20, 300, 56);
    CalloutSystemShutdown = callout;
    LabelSystemShutdown = new QLabel(UiText(TEXT_DELAY), callout);
    LabelSystemShutdown->setObjectName("LabelSystemShutdown");
    LabelSystemShutdown->setGeometry(10, 20, 190, 28);
    EditSystemShutdown = new QLineEdit(callout);
    EditSystemShutdown->setObjectName("EditSystemShutdown");
    EditSystemShutdown->setGeometry(210, 20, 80, 28);
    // The delay field starts disabled and its callout hidden, matching a switch that is off;
    // SwitchSystemShutdownSwitch turns them on together.
    EditSystemShutdown->setEnabled(false);
    CalloutSystemShutdown->hide();
    GroupBoxDeviceShutdown =
        AddGroupBox(this, "GroupBoxDeviceShutdown", TEXT_DEVICE_SHUTDOWN, {10, 146, 380, 56});
    GroupBoxDeviceShutdown->setEnabled(false);
    SwitchDeviceShutdown =
        AddSwitch(GroupBoxDeviceShutdown, "SwitchDeviceShutdown", {14, 24, 40, 24});
    // Disabled on its own as well as through its group box, so enabling the box alone is not
    // enough; SwitchSystemShutdownSwitch enables both.
    SwitchDeviceShutdown->setEnabled(false);
    connect(SwitchSystemShutdown, &QCheckBox::toggled, this,
            &TFormShutdown::SwitchSystemShutdownSwitch);
    ImageSave = AddPictureButton(this, "ImageSave", "wardusr_save", {300, 210, 40, 40},
                                 UiText(TEXT_HINT_SEND));
    ImageNotSave = AddPictureButton(this, "ImageNotSave", "wardusr_cancel", {350, 210, 40, 40},
                                    UiText(TEXT_HINT_CANCEL));
    connect(ImageSave, &PictureButton::clicked, this, &TFormShutdown::ImageSaveClick);
    connect(ImageNotSave, &PictureButton::clicked, this, &TFormShutdown::ImageNotSaveClick);
    AddNavigationImage(this, {10, 214, 32, 32});
}

void TFormShutdown::BuildMenu() {
    MainMenu = new QMenu(this);
    MainMenu->setObjectName("MainMenu");
    bool aboutOnly = INI.System.OEMMode & OEM_MENU_ABOUT_ONLY;
    for (const MENU_ITEM& item : MENU_ITEMS) {
        QAction* action = MainMenu->addAction(item.Text ? UiText(item.Text) : QString());
        action->setObjectName(item.Name);
        action->setSeparator(item.Text == 0);
        if (item.Click) connect(action, &QAction::triggered, this, item.Click);
        // In About-only mode the separators disappear too, since their null Click differs from the
        // About handler.
        action->setVisible(!aboutOnly || item.Click == &TFormShutdown::ItemMenuAboutClick);
    }
}

void TFormShutdown::LoadTrayIcons() {
    // A picture that cannot be loaded leaves its state without an icon.
    for (int i = 0; i < TRAY_STATES; ++i)
        TrayIcons[i] =
            QIcon(RenderPicture(TRAY_STATE_TABLE[i].IconFile, {TRAY_ICON_SIZE, TRAY_ICON_SIZE}));
}

// Only stores the tip; the tray shows it at the next SetTrayState for that state. The state is
// used as an index and must lie below TRAY_STATES.
void TFormShutdown::SetTrayTip(int state, const QString& tip) {
    Tips[state] = tip.left(TRAY_TIP_MAX);
}

// Polls because the tray may appear later than the companion. The tick that finds one adds the
// icon, and the tick after that stops the timer.
void TFormShutdown::TimerTrayTimer() {
    if (TrayWindow) {
        TimerTray->stop();
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    TrayWindow = true;
    AddTrayIcon();
}

void TFormShutdown::AddTrayIcon() {
    if (!TrayWindow) return;
    // Takes the state stored meanwhile, so changes that arrived before there was a tray are not
    // lost.
    Shown = TrayState;
    Tray->setIcon(TrayIcons[Shown]);
    Tray->setToolTip(Tips[Shown]);
    Tray->show();
    DebugPrintUser("\nAdd Icon");
}

// The icon object always carries the state, so that it shows right once a tray appears.
void TFormShutdown::SetTrayState(int n) {
    Shown = n;
    Tray->setIcon(TrayIcons[n]);
    Tray->setToolTip(Tips[n]);
    if (TrayWindow) DebugPrintUser("\nChange Icon");
    // The countdown is never remembered as the state. Otherwise the blinking would have nothing to
    // go back to, and RequestSend would report the countdown as the tray state.
    if (n != TRAY_COUNTDOWN) TrayState = n;
}

void TFormShutdown::DeleteTrayIcon() {
    // Makes a second call harmless: ArrivedAbortApp removes the icon, and the destructor calls
    // this again.
    if (!TrayWindow) return;
    Tray->hide();
    TrayWindow = false;
    DebugPrintUser("\nDelete Icon");
}

// Every request carries the same set of values, whatever its kind. The shutdown values are those
// last stored by ImageSaveClick. Without a pipe the request is dropped without notice.
void TFormShutdown::RequestSend(std::uint8_t kind) {
    REQUEST_VALUES values;
    // Loses nothing for a delay from the form, because ReadDelay refuses values above 16 bits.
    values.Delay = std::uint16_t(RequestDelay);
    values.SystemShutdown = RequestSystemShutdown;
    values.DeviceShutdown = RequestDeviceShutdown;
    values.TrayState = std::uint8_t(TrayState);
    if (Pipe) Pipe->RequestSend(kind, values);
}

void TFormShutdown::DispatchAgentFrame(const PIPE_FRAME& frame) {
    switch (frame.Kind) {
    case CHANGEICON:
        ArrivedChangeIcon(frame);
        break;
    case MEX_COUNTDOWN:
        ArrivedCountdown(frame);
        break;
    case MEX_ABORTCOUNTDOWN:
        ArrivedAbortCountdown();
        break;
    case MEX_ABORTMEX:
        ArrivedAbortMex();
        break;
    case MEX_MESSAGE:
        ArrivedMessage(frame);
        break;
    case MEX_ABORTAPP:
        ArrivedAbortApp();
        break;
    default:
        break;
    }
    // Called for unknown kinds as well, so the pipe client hears about each frame, and only after
    // its handler has returned.
    if (Pipe) Pipe->FrameProcessed();
}

void TFormShutdown::ArrivedChangeIcon(const PIPE_FRAME& frame) {
    PIPE_CHANGEICON change;
    // Copied instead of cast, so the frame is never read through a pointer to another type.
    std::memcpy(&change, &frame, sizeof change);
    DebugPrintUserf("\nArrived CHANGEICON: %u", unsigned(change.State));
    // The state indexes Tips and TrayIcons, so a value outside the table has to stop here.
    if (change.State >= TRAY_STATES) return;
    std::uint16_t value = change.Value;
    // Only the battery state has a tip with a number. A value of 15 gives the text before, 15 and
    // the text after; TRAY_VALUE_NONE or more restores the plain text from the table, which also
    // replaces a tip left by a countdown.
    if (change.State == TRAY_ONBATTERY)
        SetTrayTip(TRAY_ONBATTERY, value < TRAY_VALUE_NONE
                                       ? UiText(TEXT_ON_BATTERY_BEFORE) + " " +
                                             QString::number(value) + " " +
                                             UiText(TEXT_ON_BATTERY_AFTER)
                                       : UiText(TRAY_STATE_TABLE[TRAY_ONBATTERY].TipText));
    SetTrayState(change.State);
}

void TFormShutdown::ArrivedCountdown(const PIPE_FRAME& frame) {
    DebugPrintUser("\nArrived MEX_COUNTDOWN");
    PIPE_COUNTDOWN countdown;
    std::memcpy(&countdown, &frame, sizeof countdown);
    std::uint16_t seconds = countdown.Seconds;
    // Zero seconds opens no dialog and leaves an open one as it is.
    if (seconds == 0) return;
    // An open dialog is used again, so a further frame only corrects the number of seconds.
    if (!CountdownForm) CountdownForm = new TFormCountdown(*this);
    CountdownForm->SetRemaining(seconds);
    CountdownForm->show();
}

void TFormShutdown::ArrivedAbortCountdown() {
    DebugPrintUser("\nArrived MEX_ABORTCOUNTDOWN");
    delete CountdownForm;
    // The last tick may have left the countdown icon in the tray, so the normal state is set
    // again. The dialog goes first, and its timer with it, so no later tick can undo this.
    SetTrayState(GetTrayState());
}

void TFormShutdown::ArrivedAbortMex() {
    DebugPrintUser("\nArrived MEX_ABORTMEX");
    delete MessageForm;
}

void TFormShutdown::ArrivedMessage(const PIPE_FRAME& frame) {
    DebugPrintUser("\nArrived MEX_MESSAGE");
    DEVICE_MESSAGE message;
    // A frame that cannot be decoded neither opens the dialog nor changes the message on show.
    if (!DecodeDeviceMessage(frame, message)) return;
    if (!MessageForm) MessageForm = new TFormMessage(*this);
    MessageForm->SetMessage(message);
    MessageForm->show();
}

void TFormShutdown::ArrivedAbortApp() {
    DebugPrintUser("\nArrived MEX_ABORTAPP");
    DeleteTrayIcon();
    QApplication::quit();
}

void TFormShutdown::ItemMenuShutClick() {
    // Set while the user is filling in the form. Choosing the item again then only beeps; sending
    // or cancelling clears the flag.
    if (RequestFormOpen) {
        QApplication::beep();
        return;
    }
    RequestFormOpen = 1;
    show();
}

// Closing counts as cancelling. The event is ignored because the form is already hidden and the
// same object is shown again next time.
void TFormShutdown::closeEvent(QCloseEvent* event) {
    ImageNotSaveClick();
    event->ignore();
}

// Switching on offers the default delay of 60 seconds and opens the device part; switching off
// empties the field and locks both.
void TFormShutdown::SwitchSystemShutdownSwitch(bool on) {
    CalloutSystemShutdown->setVisible(on);
    EditSystemShutdown->setText(on ? DEFAULT_DELAY : "");
    EditSystemShutdown->setEnabled(on);
    GroupBoxDeviceShutdown->setEnabled(on);
    SwitchDeviceShutdown->setEnabled(on);
}

void TFormShutdown::ImageSaveClick() {
    // Here 1 is the answer that refuses: the user is told so and nothing is sent.
    if (CanShutdownSystem() == 1) {
        CompanionBox(QMessageBox::Warning, CAPTION, UiText(TEXT_NOT_ALLOWED));
        return;
    }
    // Checked before ReadDelay so that a missing delay gets its own message and the cursor goes to
    // the field.
    if (SwitchSystemShutdown->isChecked() && EditSystemShutdown->text().isEmpty()) {
        CompanionBox(QMessageBox::Warning, CAPTION, UiText(TEXT_DELAY_MISSING));
        EditSystemShutdown->setFocus();
        return;
    }
    std::uint32_t delay = 0;
    if (!ReadDelay(EditSystemShutdown->text(), delay)) {
        CompanionBox(QMessageBox::Critical, CAPTION,
                     QString("'%1' is not a valid integer value").arg(EditSystemShutdown->text()));
        return;
    }
    // The values are stored only after all checks, so a refused entry leaves those of the previous
    // request in place. RequestSend reads them from these members, so they must be set before the
    // call.
    RequestSystemShutdown = SwitchSystemShutdown->isChecked();
    RequestDeviceShutdown = SwitchDeviceShutdown->isChecked();
    RequestDelay = delay;
    RequestSend(MEX_SHUTDOWN);
    // The form is not hidden here; the countdown dialog hides it when it opens.
    RequestFormOpen = 0;
}

void TFormShutdown::ImageNotSaveClick() {
    RequestFormOpen = 0;
    hide();
}

// Reports only a failed start, with the error number and the program; a started program is not
// followed any further.
void TFormShutdown::Launch(const char* program) {
    PROCESS_RESULT started = LaunchProgram(program);
    if (started.Error)
        CompanionBox(QMessageBox::NoIcon, "Error",
                     QString("Errore in apertura processo %1 %2").arg(started.Error).arg(program));
}

void TFormShutdown::ItemMonitorMenuClick() {
    Launch(VIEWER_PROGRAM);
}

void TFormShutdown::ItemMenuSetupClick() {
    Launch(EDITOR_PROGRAM);
}

void TFormShutdown::ItemMenuAboutClick() {
    QString text = QString("Warden ") + KESTREL_VERSION_TEXT;
    // The language file's version is added only when there is one.
    if (*LanguageVersion()) text += QString("   LangFile: ") + QString::fromUtf8(LanguageVersion());
    CompanionBox(QMessageBox::Information, CAPTION, text);
}

// Works only in a run with "-debug"; otherwise the user is told that closing is refused. After a
// Yes the agent is asked to stop, and the companion itself runs on until MEX_ABORTAPP arrives.
void TFormShutdown::ItemMenuCloseClick() {
    if (!Options.DebugConsole) {
        CompanionBox(QMessageBox::Warning, CAPTION, UiText(TEXT_CLOSE_REFUSED));
        return;
    }
    if (CompanionBox(QMessageBox::Question, CAPTION, UiText(TEXT_STOP_AGENT),
                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        RequestSend(MEX_STOPAGENT);
}
