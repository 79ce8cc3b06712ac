/*
 * Shows one device message at a time and reports back when the user has read it. The owner decodes
 * the agent's frame, calls SetMessage and then shows the window; the captions are filled in
 * whenever it is shown. The button sends a request through the owner and changes nothing on
 * screen, so the text stays until another frame replaces it or has the dialog deleted.
 */
#include "companion/form_message.h"

#include "common/protocol/pipe_records.h"
#include "companion/form_parts.h"
#include "companion/form_shutdown.h"
#include "companion/pipe_frames.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

constexpr int TEXT_TITLE = 67;
constexpr int TEXT_DATE_AND_TIME = 146;
constexpr int TEXT_NUMBER = 147;
constexpr int TEXT_MESSAGE = 148;
constexpr int TEXT_HINT_READ = 62;

// Saves repeating the same three calls for each control. The parent owns the new control, so the
// caller never deletes it.
template <class Control> Control* Add(QWidget* parent, const char* name, const QRect& geometry) {
    auto* control = new Control(parent);
    control->setObjectName(name);
    control->setGeometry(geometry);
    return control;
}

} // namespace

// Unlike the countdown dialog this one has a close button. Closing only hides the window and sends
// no acknowledgement; the object remains, and the next MEX_MESSAGE fills and shows it again.
TFormMessage::TFormMessage(TFormShutdown& owner)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      Owner(owner) {
    setObjectName("FormMessage");
    setWindowTitle(UiText(TEXT_TITLE));
    setFixedSize(FORM_WIDTH, 267);
    CentreOnScreen(this);
    LabelTitle = AddLogoPanel(this);
    GroupBoxMessage = Add<QGroupBox>(this, "GroupBoxMessage", {10, 56, 380, 160});
    LabelDateAndTime = Add<QLabel>(GroupBoxMessage, "LabelDateAndTime", {10, 22, 120, 24});
    EditDateAndTime = Add<QLineEdit>(GroupBoxMessage, "EditDateAndTime", {140, 22, 170, 24});
    LabelMessageNumber = Add<QLabel>(GroupBoxMessage, "LabelMessageNumber", {10, 50, 120, 24});
    EditMessageNumber = Add<QLineEdit>(GroupBoxMessage, "EditMessageNumber", {140, 50, 80, 24});
    LabelMessage = Add<QLabel>(GroupBoxMessage, "LabelMessage", {10, 78, 360, 20});
    auto* panel = Add<QWidget>(GroupBoxMessage, "PanelMessage", {10, 100, 360, 54});
    LabelMessageText = Add<QLabel>(panel, "LabelMessageText", {0, 0, 360, 54});
    // The label has a fixed 360 by 54 area, so longer texts have to wrap.
    LabelMessageText->setWordWrap(true);
    LabelMessageText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The two fields only display values, but their text can still be selected and copied.
    for (QLineEdit* edit : {EditDateAndTime, EditMessageNumber}) edit->setReadOnly(true);
    // The object name is ImageNotSave, yet this is the button that acknowledges the message.
    auto* acknowledge = AddPictureButton(this, "ImageNotSave", "wardusr_save", {350, 222, 40, 40},
                                         UiText(TEXT_HINT_READ));
    connect(acknowledge, &PictureButton::clicked, this, &TFormMessage::ImageNotSaveClick);
    AddNavigationImage(this, {10, 228, 32, 32});
}

// The agent sends UTF-8; bytes that are not valid UTF-8 show as replacement characters.
void TFormMessage::SetMessage(const DEVICE_MESSAGE& message) {
    // The length is passed along, so the text does not have to end in a zero byte.
    LabelMessageText->setText(
        QString::fromUtf8(message.Text.data(), qsizetype(message.Text.size())));
    EditDateAndTime->setText(QString::fromStdString(message.DateAndTime));
    EditMessageNumber->setText(QString::fromStdString(message.Number));
}

// Sets only the captions; the message itself comes from SetMessage. When a new message arrives
// while the window is visible, show() does not lead here, and the captions already stand.
void TFormMessage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    LabelTitle->setText(UiText(TEXT_TITLE));
    GroupBoxMessage->setTitle(UiText(TEXT_TITLE));
    LabelDateAndTime->setText(UiText(TEXT_DATE_AND_TIME));
    LabelMessageNumber->setText(UiText(TEXT_NUMBER));
    LabelMessage->setText(UiText(TEXT_MESSAGE));
}

// The dialog stays; the agent answers with the next message or MEX_ABORTMEX.
void TFormMessage::ImageNotSaveClick() {
    Owner.RequestSend(MEX_MESSAGEREAD);
}
