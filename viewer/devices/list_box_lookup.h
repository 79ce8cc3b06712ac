// Finding an entry of a list box by its text (the alarm list keeps one entry per alarm).
#pragma once

class QListWidget;
class QListWidgetItem;
class QString;

// The first entry from the top whose text equals text exactly (case-sensitive); null when none.
QListWidgetItem* FindListBoxItem(QListWidget* box, const QString& text);
