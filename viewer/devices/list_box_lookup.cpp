/*
 * Scans the rows in order; the returned item still belongs to the box.
 */
#include "viewer/devices/list_box_lookup.h"

#include <QListWidget>

QListWidgetItem* FindListBoxItem(QListWidget* box, const QString& text) {
    for (int i = 0; i < box->count(); ++i)
        if (box->item(i)->text() == text) return box->item(i);
    return nullptr;
}
