// Which controls show which property of the current list item: texts, gauge angles and the
// colours of the diagram squares. Controls of screens not built yet are skipped.
#pragma once

#include "viewer/device_list.h"

#include <QHash>
#include <QString>

class QWidget;

// Puts the item's properties into the controls found in controls (by objectName).
void ShowItemProperties(const TUPSData& item, const QHash<QString, QWidget*>& controls);
