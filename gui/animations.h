// The screens' transitions: fades, slides, card flips and (in PictureButton) picture swaps.
// One switch makes them all instant: the end state is set at once and the finish step runs
// before the call returns, so tests and window grabs never wait for a transition.
#pragma once

#include <QEasingCurve>
#include <QPoint>
#include <functional>

class QObject;
class QVariantAnimation;
class QWidget;

void SetAnimationsInstant(bool instant);
bool AnimationsInstant();

// Runs step(v) for v from `from` to `to` over ms (after delayMs), then done. A running
// animation of the same kind on owner stops first (kind names it among owner's children).
// Instant: step(to) and done at once, nullptr returned.
QVariantAnimation* AnimateValue(QObject* owner, const char* kind, qreal from, qreal to, int ms,
                                std::function<void(qreal)> step, std::function<void()> done = {},
                                int delayMs = 0, QEasingCurve curve = QEasingCurve::InOutQuad);

// Opacity of w from `from` to `to`; at 1 the widget is drawn plainly again.
void Fade(QWidget* w, qreal from, qreal to, int ms, std::function<void()> done = {});
// A page change: arriving is shown first and leaving fades out; at the end leaving is hidden
// and arriving fully opaque.
void FadeBetween(QWidget* leaving, QWidget* arriving, int ms, std::function<void()> done = {});
// Moves w to the position `to` with an in-out curve.
void SlideTo(QWidget* w, QPoint to, int ms, std::function<void()> done = {});
// Turns a card about its vertical axis: leaving turns edge-on in ms and is hidden, then
// arriving turns in from edge-on in ms and is shown. Both lie at the same place.
void Flip(QWidget* leaving, QWidget* arriving, int ms, std::function<void()> done = {});
