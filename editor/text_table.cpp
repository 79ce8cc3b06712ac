/*
 * Keeps controls together with text slots and asks UiText for the text on each apply, so a later
 * call shows whatever the slots hold by then.
 */
#include "editor/text_table.h"

#include "gui/gui_texts.h"
#include "gui/tooltip.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

bool SetCaption(QWidget* control, const QString& text) {
    // The three kinds name their caption setter differently, hence the casts; radio buttons count
    // as QAbstractButton.
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else
        return false;
    return true;
}

void TextTable::AddText(QWidget* control, int slot) {
    Captions.push_back({control, slot});
}

void TextTable::AddCombo(QComboBox* combo, std::function<void(QComboBox*)> fill) {
    Combos.push_back({combo, std::move(fill)});
}

void TextTable::AddHint(QWidget* image, int slot) {
    Hints.push_back({image, slot});
}

void TextTable::ApplyCaptions() const {
    // Control is a QPointer and turns null when its widget is deleted, so entries of destroyed
    // widgets are skipped.
    for (const Caption& c : Captions)
        if (c.Control) SetCaption(c.Control, UiText(c.Slot));
}

void TextTable::FillCombos() const {
    for (const Combo& c : Combos)
        if (c.Box) c.Fill(c.Box);
}

void TextTable::AttachHints(TTooltip& tooltip) const {
    for (const Caption& h : Hints)
        if (h.Control) tooltip.SetAHint(h.Control, UiText(h.Slot));
}
