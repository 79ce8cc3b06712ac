/*
 * Keeps the hint in a dynamic property; a widget never given one reads back as an empty string.
 */
#include "gui/widget_hint.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* HINT_PROPERTY = "hint";
}

void SetWidgetHint(QWidget* w, const QString& hint) {
    w->setProperty(HINT_PROPERTY, hint);
    w->setAccessibleName(hint);
}

QString WidgetHint(const QWidget* w) {
    return w->property(HINT_PROPERTY).toString();
}
