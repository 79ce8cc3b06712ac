// What ApplyTexts puts on the controls: each page adds its captions, its fixed combo boxes and
// the hints of its images, and one call retexts them all in the order they were added.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QComboBox;
class TTooltip;

class TextTable {
  public:
    // A label, group box, button or radio button that shows text slot.
    void AddText(QWidget* control, int slot);
    // A combo box that fill clears and fills anew.
    void AddCombo(QComboBox* combo, std::function<void(QComboBox*)> fill);
    // An image whose hint is text slot while tooltips are on.
    void AddHint(QWidget* image, int slot);

    void ApplyCaptions() const;
    void FillCombos() const;
    void AttachHints(TTooltip& tooltip) const;

  private:
    struct Caption {
        QPointer<QWidget> Control;
        int Slot;
    };
    struct Combo {
        QPointer<QComboBox> Box;
        std::function<void(QComboBox*)> Fill;
    };
    std::vector<Caption> Captions;
    std::vector<Combo> Combos;
    std::vector<Caption> Hints;
};

// Puts text on the caption of a label, group box or button; false for another kind of control.
bool SetCaption(QWidget* control, const QString& text);
