// Which controls show which property of the current list item: texts, gauge angles and the
// colours of the diagram squares. Controls of screens not built yet are skipped.
#pragma once

#include "viewer/devices/device_list.h"

#include <QHash>
#include <QString>

class QLabel;
class QWidget;

// Puts the item's properties into the controls found in controls (by objectName).
void ShowItemProperties(const TUPSData& item, const QHash<QString, QWidget*>& controls);
// A label's font colour (ARGB). Each tick sets the same colour again; only a change repaints.
void SetFontColor(QLabel* label, std::uint32_t color);
