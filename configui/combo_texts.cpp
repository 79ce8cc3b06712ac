/*
 * Fills combo boxes from numbered interface texts and finds entries again by comparing UTF-8
 * bytes. Both searches report a miss with the value just past the last valid index, so callers
 * must test for it before indexing.
 */
#include "configui/combo_texts.h"

#include "common/config/ini_structure.h"
#include "gui/gui_texts.h"

#include <QComboBox>
#include <cstring>

void FillTextCombo(QComboBox* combo, const int* numbers, int count) {
    combo->clear();
    for (int i = 0; i < count; ++i) combo->addItem(UiText(numbers[i]));
}

void FillEventCombo(QComboBox* combo) {
    int numbers[24];
    // Items 0 to 21 get the consecutive texts 79 to 100, so item 5 shows text 84.
    for (int i = 0; i < 22; ++i) numbers[i] = 79 + i;
    numbers[22] = 303;
    numbers[23] = 304;
    FillTextCombo(combo, numbers, 24);
}

void FillPriorityCombo(QComboBox* combo) {
    static const int numbers[] = {171, 172, 173, 174};
    FillTextCombo(combo, numbers, 4);
}

int FindComboItem(const char* text, const QComboBox* combo) {
    const QByteArray wanted(text);
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).toUtf8() == wanted) return i;
    return combo->count();
}

int FindDeviceByName(const QComboBox* combo) {
    if (combo->currentIndex() < 0) return MAX_UPS;
    const QByteArray name = combo->currentText().toUtf8();
    for (int n = 0; n < MAX_UPS; ++n) {
        const char* stored = INICopy.UPS[n].Name;
        // strnlen stops at the field's size, so a name that fills it without a zero is not read
        // past its end.
        if (QByteArray(stored, strnlen(stored, sizeof INICopy.UPS[n].Name)) == name) return n;
    }
    return MAX_UPS;
}
