// The message panel of the configuration programs: a veil over a page with a text and the
// buttons that answer it, all hidden until a message is shown.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class PictureButton;
class QFrame;
class QLabel;
class QWidget;

struct MessagePanel {
    QLabel* BackgroundError = nullptr;
    QLabel* LabelError = nullptr;
    PictureButton* Close = nullptr;
    QLabel* LabelClose = nullptr;
    PictureButton* Abort = nullptr; // only on panels that ask questions
    QLabel* LabelAbort = nullptr;
    PictureButton* Confirm = nullptr;
    QLabel* LabelConfirm = nullptr;
};

// Where the buttons lie in a panel 800 wide, from its top.
inline constexpr int PANEL_BUTTON_Y = 380;
inline constexpr int PANEL_ABORT_X = 110;
inline constexpr int PANEL_CLOSE_X = 318;
inline constexpr int PANEL_CONFIRM_X = 526;

// A hidden 164 x 48 panel button at `at` with its caption, a label over it named labelName.
PictureButton* AddPanelButton(QWidget* parent, const QString& name, QPoint at, QLabel** label,
                              const QString& labelName);
// The veil over area, the text, Close and, with questions, Abort and Confirm, named with part:
// "ImageBackgroundError" + part, "LabelError" + part, "ImageClose" + part, "LabelClose" + part
// and so on.
MessagePanel BuildMessagePanel(QWidget* parent, const QString& part, QRect area, bool questions);
// Puts the panel above everything its parent holds.
void RaiseMessagePanel(const MessagePanel& panel);
void HideMessagePanel(const MessagePanel& panel);
// Shows the veil with text; the buttons are the caller's to show.
void ShowMessageText(const MessagePanel& panel, const QString& text);
void ShowPanelButton(QWidget* button, QLabel* label, bool shown);

// The Confirm of a question whose action asks for elevation: a rectangle "RectangleShield"
// with the shield "ImageShield", its caption "LabelShield" and a clear button "ButtonShield"
// over it all that takes the click. Hidden at first.
struct ShieldButton {
    QFrame* Rectangle = nullptr;
    QLabel* Label = nullptr;
    PictureButton* Button = nullptr;
};
ShieldButton BuildShieldButton(QWidget* parent, QRect place);
