/*
 * Places one callout box beside whichever control the mouse enters and runs it through a delay and
 * a show phase with a single timer. SetAHint connects a control, by hover callbacks for picture
 * buttons and by an event filter for other widgets, and both ways lead to HintEnter and HintExit.
 * Entering positions the hidden box and starts the delay; HintTimer then shows it, and on its next
 * call hides it. The box moves to the window of the hovered control and returns to its owner when
 * hidden.
 */
#include "gui/tooltip.h"

#include "gui/fonts.h"
#include "gui/picture_button.h"
#include "gui/state_colors.h"
#include "gui/widget_hint.h"

#include <QEvent>
#include <QFontMetrics>
#include <cmath>

namespace {

constexpr int LINE_HEIGHT = 35;
constexpr int BOX_WIDTH = 200;
constexpr int MIN_WIDTH = 100;
constexpr int TEXT_MARGIN = 20; // added to the measured text
constexpr int SIDE_MARGIN = 5;  // label margin left and right
constexpr int TIP_MARGIN = 10;  // label margin on the tip's side
constexpr int BELOW_TOP = 12;   // the box starts this far below the control's top
constexpr int EDGE_GAP = 5;     // gap to the form's right edge
constexpr int ABOVE_GAP = 25;   // extra rise when the box moves above the control
constexpr int TIP_OFFSET = 8;
constexpr int TIP_FROM_RIGHT = 30;

// Both functions hold their own copy of the font, so they do not depend on the label staying
// alive. A font set on the label later is not picked up.
HintMeasure FontMeasure(const QFont& font) {
    return {
        [font](const QString& text) { return QFontMetrics(font).horizontalAdvance(text); },
        [font](const QString& text, int width) {
            const QFontMetrics metrics(font);
            const QRect wrapped =
                metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
            // Rounds up so that a fraction of a line still gets a full one: a height of 49 at a
            // spacing of 24 gives 3 lines.
            return static_cast<int>(
                std::ceil(static_cast<double>(wrapped.height()) / metrics.lineSpacing()));
        },
    };
}

} // namespace

TTooltip::TTooltip(QWidget* owner, TooltipPlacement placement)
    : QObject(owner), Owner(owner), Placement(std::move(placement)) {
    Tooltip = new CalloutBox(owner);
    Tooltip->setObjectName(QStringLiteral("Tooltip"));
    Tooltip->setGeometry(200, 200, BOX_WIDTH, LINE_HEIGHT);
    Tooltip->SetCalloutOffset(TIP_OFFSET);
    Tooltip->SetColor(ArgbColor(COLOR_TOOLTIP));
    // Otherwise a box appearing under the pointer would take the mouse from the control, whose
    // leave event would hide the box again.
    Tooltip->setAttribute(Qt::WA_TransparentForMouseEvents);
    Tooltip->hide();

    LabelTooltip = new QLabel(Tooltip);
    LabelTooltip->setObjectName(QStringLiteral("LabelTooltip"));
    LabelTooltip->setFont(PixelFont(QStringLiteral("Tahoma"), 20));
    LabelTooltip->setAlignment(Qt::AlignCenter);
    LabelTooltip->setWordWrap(true);
    // The box paints the fill; a form's style sheet must not paint over it.
    LabelTooltip->setStyleSheet(QStringLiteral("background: transparent; color: black"));
    LabelTooltip->setContentsMargins(SIDE_MARGIN, 0, SIDE_MARGIN, 0);
    LabelTooltip->setGeometry(Tooltip->rect());

    // A child of the box, so the two are destroyed together; the handlers test both pointers for
    // this reason.
    TimerTooltip = new QTimer(Tooltip);
    TimerTooltip->setObjectName(QStringLiteral("TimerTooltip"));
    TimerTooltip->setSingleShot(false);
    TimerTooltip->setInterval(TimeBeforeShow);
    connect(TimerTooltip, &QTimer::timeout, this, &TTooltip::HintTimer);

    // Must follow setFont above, because the measure copies the font as it is now.
    Measure = FontMeasure(LabelTooltip->font());
}

void TTooltip::SetHintSetting(int timeBeforeShow, int timeToShow, bool dynamicShow, uint32_t tc) {
    TimeBeforeShow = timeBeforeShow;
    TimeToShow = timeToShow;
    DynamicShow = dynamicShow;
    if (Tooltip) Tooltip->SetColor(ArgbColor(tc));
}

void TTooltip::SetMeasure(HintMeasure measure) {
    Measure = std::move(measure);
}

void TTooltip::SetAHint(QWidget* ic, const QString& txt) {
    SetWidgetHint(ic, txt);
    auto* button = qobject_cast<PictureButton*>(ic);
    if (!button) {
        // Qt keeps a filter only once per object, so giving a widget a new hint does not double
        // its events.
        ic->installEventFilter(this);
        return;
    }
    // A button may outlive the tooltip; the guarded pointer turns its handlers into no-ops then.
    QPointer<TTooltip> self(this);
    if (!button->OnMouseEnter)
        button->OnMouseEnter = [self](QWidget* sender) {
            if (self) self->HintEnter(sender);
        };
    if (!button->OnMouseLeave)
        button->OnMouseLeave = [self](QWidget* sender) {
            if (self) self->HintExit(sender);
        };
}

bool TTooltip::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && event->type() == QEvent::Enter)
        HintEnter(w);
    else if (w && event->type() == QEvent::Leave)
        HintExit(w);
    // The event is only observed, so the widget still handles it itself.
    return false;
}

void TTooltip::HintEnter(QWidget* sender) {
    if (!Tooltip || !TimerTooltip) return;
    Place(sender, WidgetHint(sender));
    // Entering another control starts a full new delay, even if the timer was in the show phase.
    TimerTooltip->stop();
    TimerTooltip->setInterval(TimeBeforeShow);
    TimerTooltip->start();
}

void TTooltip::Place(QWidget* sender, const QString& hint) {
    QWidget* form = sender->window();
    // Coordinates are relative to the parent, so the box must belong to the same window as the
    // control.
    if (Tooltip->parentWidget() != form) Tooltip->setParent(form);
    Tooltip->hide();
    LabelTooltip->setText(hint);

    const QPoint at = sender->mapTo(form, QPoint(0, 0)) + Placement.Shift;
    int x = at.x();
    int y = at.y() + BELOW_TOP;
    // A text 60 wide gives 80 and is raised to 100; one 150 wide gives 170.
    int width = std::max(Measure.Width(hint) + TEXT_MARGIN, MIN_WIDTH);
    int height = LINE_HEIGHT;
    if (width > BOX_WIDTH) {
        // As many lines as the wrapped text needs (a measure alone would cut a line off).
        const int lines = std::max(1, Measure.Lines(hint, BOX_WIDTH - 2 * SIDE_MARGIN));
        width = BOX_WIDTH;
        height = lines * LINE_HEIGHT;
        // Moves the top up by the added height, so the bottom edge and its tip stay where a
        // one-line box has them.
        y -= (lines - 1) * LINE_HEIGHT;
    }
    int offset = TIP_OFFSET;
    if (x + width > form->width() && !Placement.Pinned.contains(hint)) {
        x = form->width() - width - EDGE_GAP;
        // The box has moved left, so the tip moves towards its right end to stay near the control.
        offset = width - TIP_FROM_RIGHT;
    }
    // Tested after the line count is known, since both y and height depend on it. A one-line box
    // that flips ends 13 pixels above the control's top: 12 down, then 25 up.
    if (y + height > form->height()) {
        y -= height + ABOVE_GAP;
        Tooltip->SetCalloutPosition(CalloutBox::Side::Top);
        LabelTooltip->setContentsMargins(SIDE_MARGIN, TIP_MARGIN, SIDE_MARGIN, 0);
    } else {
        Tooltip->SetCalloutPosition(CalloutBox::Side::Bottom);
        LabelTooltip->setContentsMargins(SIDE_MARGIN, 0, SIDE_MARGIN, TIP_MARGIN);
    }
    Tooltip->SetCalloutOffset(offset);
    Tooltip->setGeometry(x, y, width, height);
    LabelTooltip->setGeometry(Tooltip->rect());
}

void TTooltip::HintTimer() {
    if (!Tooltip || !TimerTooltip) return;
    // The timer repeats, so it is stopped first; otherwise it would go on firing after the box is
    // hidden.
    TimerTooltip->stop();
    if (Tooltip->isVisible()) {
        Detach();
        return;
    }
    Tooltip->show();
    // Brings the box above sibling widgets, which may have been created after it.
    Tooltip->raise();
    TimerTooltip->setInterval(TimeToShow);
    TimerTooltip->start();
}

void TTooltip::HintExit(QWidget*) {
    if (!Tooltip || !TimerTooltip) return;
    Detach();
    TimerTooltip->stop();
}

// The box goes back to its owner hidden, so a form that closes takes it along.
void TTooltip::Detach() {
    Tooltip->hide();
    // Owner is null once that widget is gone, and the box then stays where it is.
    if (Owner && Tooltip->parentWidget() != Owner) Tooltip->setParent(Owner);
}
