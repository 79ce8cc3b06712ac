// Makes the widgets of layout tables: each row becomes a control of its kind with the row's
// objectName and rectangle, under the control its row names as parent.
#pragma once

#include "viewer/layout_table.h"

#include <QHash>
#include <QString>
#include <span>

class QWidget;

// Builds the rows under root (rows without a parent) and records every control by name.
void BuildControls(QWidget* root, std::span<const LAYOUT_ROW> rows,
                   QHash<QString, QWidget*>& controls);
