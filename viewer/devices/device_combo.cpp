#include "viewer/devices/device_combo.h"

#include "common/config/ini_structure.h"

#include <QComboBox>

// Fills the combo with the configured devices, numbered as their entries; nothing chosen.
void FillDeviceCombo(QComboBox* combo) {
    combo->blockSignals(true);
    combo->clear();
    for (int i = 0; i < MAX_UPS; ++i)
        if (INI.UPS[i].Name[0])
            combo->addItem(QString::asprintf("%02u - ", unsigned(i + 1)) +
                               QString::fromUtf8(INI.UPS[i].Name),
                           i);
    combo->setCurrentIndex(-1);
    combo->blockSignals(false);
}

// The device index of the chosen item, or SM_DEV_COUNT when none is chosen.
WORD ChosenDevice(const QComboBox* combo) {
    QVariant data = combo->currentData();
    return data.isValid() ? static_cast<WORD>(data.toInt()) : WORD(SM_DEV_COUNT);
}
