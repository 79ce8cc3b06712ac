/*
 * Runs the transitions on one core, AnimateValue, which feeds values to a step function and calls
 * done at the end; Fade, SlideTo and Flip supply the step. A running animation is a named child of
 * its owner, so a new one of the same kind finds and stops the old. With Instant set, the end
 * state and done are reached inside the call. Flip turns pictures of the two widgets in a
 * temporary FlipFace and keeps the widgets hidden meanwhile.
 */
#include "gui/animations.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPixmap>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <QWidget>
#include <atomic>

namespace {

std::atomic<bool> Instant{false};

// Paints the two faces of a card while it turns; the faces themselves stay hidden.
class FlipFace : public QWidget {
  public:
    FlipFace(QWidget* parent, QPixmap face) : QWidget(parent), Face(std::move(face)) {}

    void Turn(QPixmap face, qreal angle) {
        if (!face.isNull()) Face = std::move(face);
        Angle = angle;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = QRectF(rect()).center();
        QTransform turn;
        // The last call applies first: the centre moves to the origin, the turn about the y axis
        // happens there, then the centre moves back.
        turn.translate(centre.x(), centre.y());
        turn.rotate(Angle, Qt::YAxis);
        turn.translate(-centre.x(), -centre.y());
        painter.setTransform(turn);
        painter.drawPixmap(0, 0, Face);
    }

  private:
    QPixmap Face;
    qreal Angle = 0;
};

QGraphicsOpacityEffect* OpacityOf(QWidget* w) {
    // One effect is reused from step to step. The widget owns it, and the null effect set in
    // SetOpacity deletes it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    return effect;
}

void SetOpacity(QWidget* w, qreal opacity) {
    if (opacity >= 1.0)
        w->setGraphicsEffect(nullptr); // plain drawing costs nothing while the page stands
    else
        OpacityOf(w)->setOpacity(opacity);
}

// Stops the running animation of this kind on owner; its finish step does not run.
void StopAnimation(QObject* owner, const QString& kind) {
    if (auto* running = owner->findChild<QVariantAnimation*>(kind, Qt::FindDirectChildrenOnly)) {
        running->stop();
        // deleteLater leaves the object alive until the event loop runs; without its name it
        // cannot be found in place of the animation that replaces it.
        running->setObjectName(QString());
        running->deleteLater();
    }
}

} // namespace

void SetAnimationsInstant(bool instant) {
    Instant = instant;
}

bool AnimationsInstant() {
    return Instant;
}

QVariantAnimation* AnimateValue(QObject* owner, const char* kind, qreal from, qreal to, int ms,
                                std::function<void(qreal)> step, std::function<void()> done,
                                int delayMs, QEasingCurve curve) {
    const QString name = QString::fromLatin1(kind);
    StopAnimation(owner, name);
    // With neither duration nor delay there is nothing to run, so this case acts as instant and
    // the caller gets null too.
    if (Instant || (ms <= 0 && delayMs <= 0)) {
        step(to);
        if (done) done();
        return nullptr;
    }
    auto* animation = new QVariantAnimation(owner);
    animation->setObjectName(name);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(ms);
    animation->setEasingCurve(curve);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [step](const QVariant& v) { step(v.toReal()); });
    QObject::connect(animation, &QVariantAnimation::finished, owner, [animation, done] {
        // done comes last and may start the same kind again: StopAnimation then meets this
        // finished animation, and a second deleteLater does no harm.
        animation->deleteLater();
        if (done) done();
    });
    if (delayMs > 0) {
        // No value arrives during the pause, so the start value is set now. The pause is a child
        // of the animation and is deleted with it.
        step(from);
        auto* wait = new QSequentialAnimationGroup(animation);
        wait->addPause(delayMs);
        QObject::connect(wait, &QAbstractAnimation::finished, animation,
                         [animation] { animation->start(); });
        wait->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        animation->start();
    }
    return animation;
}

void Fade(QWidget* w, qreal from, qreal to, int ms, std::function<void()> done) {
    AnimateValue(
        w, "fade", from, to, ms, [w](qreal v) { SetOpacity(w, v); }, std::move(done));
}

void FadeBetween(QWidget* leaving, QWidget* arriving, int ms, std::function<void()> done) {
    // A page that comes back while it still fades out must not vanish when that fade ends.
    StopAnimation(arriving, QStringLiteral("fade"));
    // Drops a half-faded effect left by the stopped fade.
    SetOpacity(arriving, 1.0);
    arriving->show();
    Fade(leaving, 1.0, 0.0, ms, [leaving, done] {
        // Hidden before it turns opaque again, so the page does not flash up, and it is ready for
        // its next show.
        leaving->hide();
        SetOpacity(leaving, 1.0);
        if (done) done();
    });
}

void SlideTo(QWidget* w, QPoint to, int ms, std::function<void()> done) {
    const QPoint from = w->pos();
    AnimateValue(
        w, "slide", 0.0, 1.0, ms,
        [w, from, to](qreal v) {
            w->move(from + (to - from) * v);
            if (v >= 1.0) w->move(to);
        },
        std::move(done));
}

void Flip(QWidget* leaving, QWidget* arriving, int ms, std::function<void()> done) {
    auto finish = [leaving, arriving, done] {
        leaving->hide();
        arriving->show();
        if (done) done();
    };
    QWidget* parent = leaving->parentWidget();
    if (Instant || !parent) {
        finish();
        return;
    }
    // Both pictures are taken while the leaving widget still stands, before the face covers it.
    const QPixmap back = arriving->grab();
    auto* face = new FlipFace(parent, leaving->grab());
    face->setGeometry(leaving->geometry());
    face->show();
    face->raise();
    leaving->hide();
    arriving->hide();
    // Angle runs 0 to 180: the first half turns the leaving face away, the second half
    // brings the arriving face in from edge-on.
    AnimateValue(
        face, "flip", 0.0, 180.0, 2 * ms,
        [face, back](qreal a) {
            // At 120 the back is drawn at -60 and at 180 it lies flat at 0; without the shift by
            // 180 it would end up mirrored.
            if (a < 90.0)
                face->Turn({}, a);
            else
                face->Turn(back, a - 180.0);
        },
        [face, finish] {
            face->deleteLater();
            finish();
        },
        0, QEasingCurve::Linear);
}
