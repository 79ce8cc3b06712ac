// Hover hints for picture controls: a callout box with one text that shows after the mouse has
// rested on a control for TimeBeforeShow, stays for TimeToShow and goes when the mouse leaves.
// One box serves all controls of a form; it is sized to its text, kept inside the form and
// points its tip at the control.
#pragma once

#include "gui/callout_box.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>

// How a program places its boxes; the rest is the same everywhere.
struct TooltipPlacement {
    // Added to the control's position in the form.
    QPoint Shift;
    // Hints whose box keeps its place at the form's right edge (a control there whose box would
    // otherwise cover the control itself).
    QStringList Pinned;
};

// How wide a hint is in the box's font, and in how many lines it wraps at a width; tests put
// known widths in place of the font's.
struct HintMeasure {
    std::function<int(const QString&)> Width;
    std::function<int(const QString&, int)> Lines;
};

class TTooltip : public QObject {
    Q_OBJECT

  public:
    // The box, label and timer belong to owner, as does this object (freed with the form).
    explicit TTooltip(QWidget* owner, TooltipPlacement placement = {});

    QPointer<CalloutBox> Tooltip;
    QPointer<QLabel> LabelTooltip;
    QPointer<QTimer> TimerTooltip;
    bool DynamicShow = false; // kept for the callers; nothing depends on it
    int TimeBeforeShow = 1000;
    int TimeToShow = 3000;

    void SetHintSetting(int timeBeforeShow, int timeToShow, bool dynamicShow, uint32_t tc);
    // Gives ic its hint and, where ic has no hover handler of its own, shows the hint on hover.
    void SetAHint(QWidget* ic, const QString& txt);
    void HintEnter(QWidget* sender);
    void HintExit(QWidget* sender);
    void HintTimer();

    void SetMeasure(HintMeasure measure);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Place(QWidget* sender, const QString& hint);
    void Detach();

    QPointer<QWidget> Owner;
    TooltipPlacement Placement;
    HintMeasure Measure;
};
