/*
 * Builds message panels from sibling widgets laid over a page, and the separate shield button. The
 * veil, text, buttons and captions have no container of their own, so raising and hiding go
 * through a walk over the members of MessagePanel. A caller builds the panel once, raises it above
 * the page's controls, shows a text, then shows the buttons that fit the message and hides the
 * panel after the answer.
 */
#include "configui/message_panel.h"

#include "gui/fonts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"

#include <QFrame>
#include <QLabel>

namespace {

constexpr QSize BUTTON_SIZE{164, 48};

} // namespace

// The caption is a separate sibling of the button, so hiding or showing one does not affect the
// other; ShowPanelButton keeps the two together. label must not be null, since the caption is
// handed back through it.
PictureButton* AddPanelButton(QWidget* parent, const QString& name, QPoint at, QLabel** label,
                              const QString& labelName) {
    auto* button = new PictureButton(parent);
    button->setObjectName(name);
    button->setGeometry(QRect(at, BUTTON_SIZE));
    button->SetPicture(RenderPicture(QStringLiteral("panel_button"), BUTTON_SIZE));
    button->hide();
    auto* caption = new QLabel(parent);
    caption->setObjectName(labelName);
    caption->setGeometry(button->geometry());
    caption->setAlignment(Qt::AlignCenter);
    caption->setFont(PixelFont(QStringLiteral("Tahoma"), 16, true));
    caption->setStyleSheet(QStringLiteral("color: white;"));
    // The caption covers the whole button, so without this it would take the clicks meant for the
    // button beneath.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    caption->hide();
    *label = caption;
    return button;
}

MessagePanel BuildMessagePanel(QWidget* parent, const QString& part, QRect area, bool questions) {
    MessagePanel c;
    c.BackgroundError = new QLabel(parent);
    c.BackgroundError->setObjectName(QStringLiteral("ImageBackgroundError") + part);
    c.BackgroundError->setGeometry(area);
    c.BackgroundError->setStyleSheet(QStringLiteral("background: rgba(245, 245, 245, 235);"));
    c.BackgroundError->hide();
    c.LabelError = new QLabel(parent);
    c.LabelError->setObjectName(QStringLiteral("LabelError") + part);
    // Placed relative to area: in a panel 800 wide, 100 pixels remain free on either side of the
    // 600 wide text.
    c.LabelError->setGeometry(area.x() + 100, area.y() + 170, 600, 160);
    c.LabelError->setAlignment(Qt::AlignCenter);
    c.LabelError->setWordWrap(true);
    c.LabelError->setFont(PixelFont(QStringLiteral("Tahoma"), 20));
    c.LabelError->hide();
    // The three buttons share one row. With a width of 164 they span 110 to 274, 318 to 482 and
    // 526 to 690, which leaves gaps of 44 and equal margins of 110.
    const int y = area.y() + PANEL_BUTTON_Y;
    c.Close =
        AddPanelButton(parent, QStringLiteral("ImageClose") + part, {area.x() + PANEL_CLOSE_X, y},
                       &c.LabelClose, QStringLiteral("LabelClose") + part);
    // Without questions these four pointers stay null, so code that shows Abort or Confirm must
    // know which kind of panel it holds.
    if (questions) {
        c.Abort = AddPanelButton(parent, QStringLiteral("ImageAbort") + part,
                                 {area.x() + PANEL_ABORT_X, y}, &c.LabelAbort,
                                 QStringLiteral("LabelAbort") + part);
        c.Confirm = AddPanelButton(parent, QStringLiteral("ImageConfirm") + part,
                                   {area.x() + PANEL_CONFIRM_X, y}, &c.LabelConfirm,
                                   QStringLiteral("LabelConfirm") + part);
    }
    return c;
}

namespace {

template <typename F> void ForEachControl(const MessagePanel& c, F f) {
    // The order runs from back to front. RaiseMessagePanel lifts each widget to the top in turn,
    // so the veil must come first and each caption after its button.
    for (QWidget* w :
         {static_cast<QWidget*>(c.BackgroundError), static_cast<QWidget*>(c.LabelError),
          static_cast<QWidget*>(c.Close), static_cast<QWidget*>(c.LabelClose),
          static_cast<QWidget*>(c.Abort), static_cast<QWidget*>(c.LabelAbort),
          static_cast<QWidget*>(c.Confirm), static_cast<QWidget*>(c.LabelConfirm)})
        if (w) f(w);
}

} // namespace

void RaiseMessagePanel(const MessagePanel& panel) {
    ForEachControl(panel, [](QWidget* w) { w->raise(); });
}

void HideMessagePanel(const MessagePanel& panel) {
    ForEachControl(panel, [](QWidget* w) { w->hide(); });
}

// Buttons left visible by an earlier message stay visible, so hide the panel or set each button
// before showing another text.
void ShowMessageText(const MessagePanel& panel, const QString& text) {
    panel.LabelError->setText(text);
    panel.BackgroundError->show();
    panel.LabelError->show();
}

void ShowPanelButton(QWidget* button, QLabel* label, bool shown) {
    button->setVisible(shown);
    label->setVisible(shown);
}

ShieldButton BuildShieldButton(QWidget* parent, QRect place) {
    ShieldButton s;
    s.Rectangle = new QFrame(parent);
    s.Rectangle->setObjectName(QStringLiteral("RectangleShield"));
    s.Rectangle->setGeometry(place);
    // The name selector keeps the background and the rounded corners off the labels inside the
    // rectangle.
    s.Rectangle->setStyleSheet(
        QStringLiteral("#RectangleShield { background: #00aef0; border-radius: 8px; }"));
    s.Rectangle->setCursor(Qt::PointingHandCursor);
    auto* shield = new QLabel(s.Rectangle);
    shield->setObjectName(QStringLiteral("ImageShield"));
    shield->setGeometry(14, 8, 32, 32);
    shield->setPixmap(RenderPicture(QStringLiteral("shield"), {32, 32}));
    s.Label = new QLabel(s.Rectangle);
    s.Label->setObjectName(QStringLiteral("LabelShield"));
    s.Label->setGeometry(50, 0, 108, 48);
    s.Label->setAlignment(Qt::AlignCenter);
    s.Label->setFont(PixelFont(QStringLiteral("Tahoma"), 16, true));
    s.Label->setStyleSheet(QStringLiteral("color: white;"));
    // Created last so that it lies above the shield and the caption and receives clicks anywhere
    // in the rectangle.
    s.Button = new PictureButton(s.Rectangle);
    s.Button->setObjectName(QStringLiteral("ButtonShield"));
    s.Button->setGeometry(0, 0, place.width(), place.height());
    // The children are not hidden themselves, so showing or hiding the rectangle is enough for the
    // whole button.
    s.Rectangle->hide();
    return s;
}
