/*
 * Climbs the parent chain, starting above the control, so the control itself is never the result,
 * even if its class matches.
 */
#include "gui/find_parent.h"

#include <QObject>
#include <QString>

QObject* FindParentOfClass(const QObject* control, const QString& className) {
    for (QObject* p = control ? control->parent() : nullptr; p; p = p->parent())
        if (QString::fromLatin1(p->metaObject()->className())
                .compare(className, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}
