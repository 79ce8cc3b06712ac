// The command page: a device of the configuration, its slide buttons and the confirm step on
// the message panel.
#include "common/block/ups_command_frames.h"
#include "common/config/ini_structure.h"
#include "common/protocol/udp_datagram.h"
#include "gui/animations.h"
#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/spinner.h"
#include "gui/widget_hint.h"
#include "viewer/commands/device_commands.h"
#include "viewer/devices/device_combo.h"
#include "viewer/main_window.h"
#include "viewer/page_layouts.h"
#include "viewer/viewer_block.h"
#include "viewer/viewer_state.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QThread>

namespace {

constexpr int TEXT_BAD_PASSWORD = 701;
constexpr int TEXT_BACK = 848;
constexpr int SLIDE_MS = 200;
constexpr int BAR_SLIDE_MS = 400;
// More minutes than this would silently drop a KELTA unit's restart.
constexpr int REBOOT_MAX_MINUTES = 9999;

// Ties one command to its widgets and texts. Context is the key throughout: Slide finds the row by
// it, MessageContext carries it while the question is on show, and Execute picks the command by
// it.
struct SLIDE_COMMAND {
    int Context;
    const char* Panel;
    const char* Button;
    const char* Track;
    const char* Label;
    int LabelText;
    int Question;
};

// ComboBoxCommandToDeviceChange shows the panels of the first three rows and CommandFinished
// resets the same three buttons, so another row that is to be offered must be added to both. A new
// context also needs its own case in Execute, whose default switches the load to the inverter.
const SLIDE_COMMAND SLIDES[] = {
    {MSG_SHUTDOWN, "PanelShutdownDevice", "ImageButtonShutdownDevice", "RectangleShutdownDevice",
     "LabelShutdownDevice", 727, 734},
    {MSG_REBOOT, "PanelRebootDevice", "ImageButtonRebootDevice", "RectangleRebootDevice",
     "LabelRebootDevice", 728, 735},
    {MSG_TEST_BATTERY, "PanelTestBattery", "ImageButtonTestBattery", "RectangleTestBattery",
     "LabelTestBattery", 729, 736},
    {MSG_CANCEL_COMMAND, "PanelCancelCommand", "ImageButtonCancelCommand", "RectangleCancelCommand",
     "LabelCancelCommand", 730, 737},
    {MSG_ON_BYPASS, "PanelOnBypass", "ImageButtonOnBypass", "RectangleOnBypass", "LabelOnBypass",
     731, 738},
    {MSG_ON_INVERTER, "PanelOnInverter", "ImageButtonOnInverter", "RectangleOnInverter",
     "LabelOnInverter", 732, 739},
};

// Returns nullptr for a context outside the table. The slide handlers use the result unchecked, so
// they may only be given contexts from SLIDES.
const SLIDE_COMMAND* Slide(int context) {
    for (const SLIDE_COMMAND& slide : SLIDES)
        if (slide.Context == context) return &slide;
    return nullptr;
}

// What a command's outcome tells the user; 0 for nothing.
int OutcomeText(COMMAND_OUTCOME outcome) {
    switch (outcome) {
    case COMMAND_OUTCOME::Sent:
        return 0;
    case COMMAND_OUTCOME::Refused:
        return 756;
    case COMMAND_OUTCOME::NothingToSend:
        return 757;
    case COMMAND_OUTCOME::SlotBusy:
        return 758;
    case COMMAND_OUTCOME::NoAnswer:
        return 759;
    case COMMAND_OUTCOME::NotSent:
        return 760;
    case COMMAND_OUTCOME::NotAnswered:
        return 763;
    case COMMAND_OUTCOME::ErrorAnswer:
        return 764;
    }
    // Reached only by a value outside the enumeration. Without a default label the compiler can
    // warn when a new outcome has no text.
    return 0;
}

// An error answer names its error, in the protocol's own words.
QString OutcomeMessage(const COMMAND_RESULT& result) {
    QString text = UiText(OutcomeText(result.Outcome));
    if (result.Outcome != COMMAND_OUTCOME::ErrorAnswer) return text;
    return text + ' ' + QString::fromLatin1(UDP_ErrorText(result.Error));
}

// Runs on the worker thread that RunCommand starts, so it must not touch widgets; everything it
// needs comes in as arguments. Shutdown and reboot are the same call with a delay of 1 second and
// differ only in the restart value.
COMMAND_RESULT Execute(int context, WORD index, WORD rebootMinutes) {
    switch (context) {
    case MSG_SHUTDOWN:
        return CorvaneUPSOFF(index, 1, NO_RESTART);
    case MSG_REBOOT:
        return CorvaneUPSOFF(index, 1, rebootMinutes);
    case MSG_TEST_BATTERY:
        return UPSCommand(index, UPSCMD_BATTERY_TEST, 0);
    case MSG_CANCEL_COMMAND:
        return UPSCommand(index, UPSCMD_CANCEL, 0);
    case MSG_ON_BYPASS:
        return UPSCommand(index, UPSCMD_LOAD_ON_BYPASS, 0);
    default:
        return UPSCommand(index, UPSCMD_LOAD_ON_INVERTER, 0);
    }
}

} // namespace

void TMainVantor::ConnectCommandPage() {
    auto click = [this](const char* name, auto handler) {
        connect(Control<PictureButton>(name), &PictureButton::clicked, this, handler);
    };
    auto* spin = Control<QSpinBox>("SpinBoxReboot");
    // The upper limit also keeps the value inside a WORD and away from 0xFFFF, which means no
    // restart, so the cast in RunCommand loses nothing.
    spin->setRange(1, REBOOT_MAX_MINUTES);
    spin->setValue(1);
    Control<QLabel>("LabelSpinBoxReboot")->setText(UiText(733));
    Control<PictureButton>("ImageReturnCommandToDevice")
        ->SetPicture(RenderPicture("cmd_return", {64, 64}));
    SetWidgetHint(Control("ImageReturnCommandToDevice"), UiText(TEXT_BACK));
    Control("ImageReturnCommandToDevice")->setAccessibleName(UiText(TEXT_BACK));
    for (const SLIDE_COMMAND& slide : SLIDES) {
        auto* button = Control<PictureButton>(slide.Button);
        Control<FlowBlock>(slide.Track)->SetColor(QColor(0xE3, 0xEE, 0xF6));
        button->SetPicture(RenderPicture("cmd_confirm", button->size()));
        Control<QLabel>(slide.Label)->setText(UiText(slide.LabelText));
        SetWidgetHint(button, UiText(slide.LabelText));
        button->setAccessibleName(UiText(slide.LabelText));
        // The context is copied into the handler, which runs long after this loop has ended.
        click(slide.Button, [this, context = slide.Context] { SlideButtonMouseDown(context); });
    }
    click("ImageCommand", &TMainVantor::ImageCommandClick);
    click("ImageReturnCommandToDevice", &TMainVantor::ImageReturnCommandToDeviceClick);
    click("ImageConfirmMain", &TMainVantor::ImageConfirmMainClick);
    click("ImageAbortMain", &TMainVantor::ImageAbortMainClick);
    connect(Control<QComboBox>("ComboBoxCommandToDevice"), &QComboBox::currentIndexChanged, this,
            &TMainVantor::ComboBoxCommandToDeviceChange);
}

void TMainVantor::ImageCommandClick() {
    QWidget* bar = Control("PanelCommand");
    SlideTo(bar, {BAR_CLOSED_X, bar->y()}, BAR_SLIDE_MS);
    CommandBarOpen = false;
    // With a bad password the page is not opened: the message appears and CurrentPage stays as it
    // was.
    if (CurrentDevice.Snapshot().CommStatus == COMM_BAD_PASSWORD) {
        MessageContext = MSG_STAY;
        return ShowMessagePanel(UiText(TEXT_BAD_PASSWORD));
    }
    FillDeviceCombo(Control<QComboBox>("ComboBoxCommandToDevice"));
    // Hidden after the combo is filled, because a change of its index runs
    // ComboBoxCommandToDeviceChange, which can show panels again. They come back when a device is
    // chosen.
    for (const SLIDE_COMMAND& slide : SLIDES) Control(slide.Panel)->hide();
    Control("PanelCommandToDevice")->show();
    Control("PanelCommandToDevice")->raise();
    // Must be saved before CurrentPage is overwritten; the return button restores it.
    ReturnPage = CurrentPage;
    CurrentPage = PAGE_COMMAND;
}

void TMainVantor::ImageReturnCommandToDeviceClick() {
    Control("PanelCommandToDevice")->hide();
    CurrentPage = ReturnPage;
}

void TMainVantor::ComboBoxCommandToDeviceChange() {
    WORD n = ChosenDevice(Control<QComboBox>("ComboBoxCommandToDevice"));
    // CommandAllowed is false for an index beyond the device records, so without a chosen device
    // all three panels stay hidden. Code 1 covers both shutdown and reboot.
    bool off = CommandAllowed(1, n);
    Control("PanelShutdownDevice")->setVisible(off);
    Control("PanelRebootDevice")->setVisible(off);
    Control("PanelTestBattery")->setVisible(CommandAllowed(UPSCMD_BATTERY_TEST, n));
}

// Moves the button along its track by SLIDE_DISTANCE and asks for confirmation only when the
// animation has ended. No command is sent yet.
void TMainVantor::SlideButtonMouseDown(int context) {
    QWidget* button = Control(Slide(context)->Button);
    const int from = button->x();
    AnimateValue(
        button, "slide", from, from + SLIDE_DISTANCE, SLIDE_MS,
        [button](qreal x) { button->move(static_cast<int>(x), button->y()); },
        [this, context] { SlideButtonFinish(context); });
}

// The button stays disabled at the far end of its track until ResetSlideButton puts it back.
// MessageContext is set before the panel appears, so that the answer is matched to this command.
void TMainVantor::SlideButtonFinish(int context) {
    const SLIDE_COMMAND* slide = Slide(context);
    Control(slide->Button)->setEnabled(false);
    MessageContext = context;
    Control("PanelCommandToDevice")->hide();
    ShowMessagePanel(UiText(slide->Question), true);
}

// Undoes both the move and the disabling. The fixed rest position, rather than a step back, keeps
// the button from drifting over repeated uses.
void TMainVantor::ResetSlideButton(int context) {
    QWidget* button = Control(Slide(context)->Button);
    button->move(SLIDE_REST_X, button->y());
    button->setEnabled(true);
}

void TMainVantor::ShowCommandPage() {
    Control("PanelCommandToDevice")->show();
}

// The waits for the slot and the answers take up to 45 s: the command runs on its own thread,
// one at a time, under the busy spinner.
void TMainVantor::RunCommand(int context) {
    WORD n = ChosenDevice(Control<QComboBox>("ComboBoxCommandToDevice"));
    SM_DEV* dev = n < SM_DEV_COUNT ? ViewerDevice(n) : nullptr;
    // Without a device record, or while a command still runs, nothing is started. Sent has no
    // text, so CommandFinished just leads back to the command page without a message.
    if (!dev || CommandThread) return CommandFinished(COMMAND_OUTCOME::Sent);
    // Set before the worker starts, because the frames are built on that thread with this mode.
    ChecksumMode = DeviceChecksumMode(*dev);
    // Widgets may only be read on the GUI thread, so the minutes are taken here and handed over by
    // value.
    auto minutes = static_cast<WORD>(Control<QSpinBox>("SpinBoxReboot")->value());
    Control("PanelIndicator")->show();
    Control("PanelIndicator")->raise();
    // Shared by the worker, which writes it, and the finished handler, which reads it afterwards;
    // it lives until both have let go.
    auto outcome = std::make_shared<COMMAND_RESULT>();
    QThread* worker = CommandThread = QThread::create(
        [outcome, context, n, minutes] { *outcome = Execute(context, n, minutes); });
    // Connected before start, so that even a very short command cannot finish unnoticed. Having
    // this window as context makes the handler run on the GUI thread, where it may touch widgets.
    connect(worker, &QThread::finished, this, [this, worker, outcome] {
        worker->deleteLater();
        // Cleared before CommandFinished, so the page accepts the next command as soon as it is
        // back.
        CommandThread = nullptr;
        Control("PanelIndicator")->hide();
        CommandFinished(*outcome);
    });
    worker->start();
}

// The buttons are reset for every outcome, so the page is ready whether it shows at once or after
// the message. Sent is the only outcome without a text and returns straight to the page; the
// others are explained on the message panel first.
void TMainVantor::CommandFinished(const COMMAND_RESULT& result) {
    for (int context : {MSG_SHUTDOWN, MSG_REBOOT, MSG_TEST_BATTERY}) ResetSlideButton(context);
    if (!OutcomeText(result.Outcome)) return ShowCommandPage();
    MessageContext = MSG_COMMAND_RESULT;
    ShowMessagePanel(OutcomeMessage(result));
}
