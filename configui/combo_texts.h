// The combo-box operations the configuration pages share.
#pragma once

class QComboBox;
class QString;

// Clears the box and adds the 24 event types: texts 79-100, then 303 and 304.
void FillEventCombo(QComboBox* combo);
// Clears the box and adds the four quantifiers, texts 171-174.
void FillPriorityCombo(QComboBox* combo);
// Clears the box and adds one item per text slot.
void FillTextCombo(QComboBox* combo, const int* numbers, int count);
// Index of the first item whose text as UTF-8 equals text; the item count when none does.
int FindComboItem(const char* text, const QComboBox* combo);
// The device NN (0-31) of INICopy whose [UPS_NN] Name equals the selected item's text; 32 when
// none does or nothing is selected.
int FindDeviceByName(const QComboBox* combo);
