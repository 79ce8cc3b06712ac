/*
 * Turns one action into real mouse events on a widget found by its object name, or into a wait. A
 * click first checks that its target exists and is visible within the window, and fails with a
 * message if not. Events left over from a click are processed before returning, so the next action
 * meets their effects.
 */
#include "tools/guishot/shot_actions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

// A key that reads as a whole number is taken as a row counted from 0, so an item whose text is
// "2" cannot be found by that text. Other keys must equal the item's text exactly, and the first
// match wins.
QModelIndex FindItem(const QAbstractItemView* view, const QString& key) {
    const QAbstractItemModel* model = view->model();
    if (!model) return {};
    bool isRow = false;
    const int row = key.toInt(&isRow);
    if (isRow) return model->index(row, 0, view->rootIndex());
    for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
        const QModelIndex index = model->index(r, 0, view->rootIndex());
        if (index.data().toString() == key) return index;
    }
    return {};
}

bool SelectItem(QWidget* window, const QString& target, QString* error) {
    const QString list = target.section(QLatin1Char(':'), 0, 0);
    // Takes everything after the first colon, so "List:a:b" looks for the item "a:b".
    const QString key = target.section(QLatin1Char(':'), 1);
    auto* view = window->findChild<QAbstractItemView*>(list);
    if (!view || !view->isVisibleTo(window)) {
        *error = QStringLiteral("no visible list %1").arg(list);
        return false;
    }
    const QModelIndex index = FindItem(view, key);
    if (!index.isValid()) {
        *error = QStringLiteral("list %1 has no item %2").arg(list, key);
        return false;
    }
    // Must come before visualRect: a row scrolled out of view has its rectangle outside the
    // viewport, where the click would miss it.
    view->scrollTo(index);
    const QPoint centre = view->visualRect(index).center();
    // Item views receive their mouse events on the viewport, and visualRect is in its coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    return true;
}

bool ClickControl(QWidget* window, const QString& name, QString* error) {
    auto* control = window->findChild<QWidget*>(name);
    if (!control || !control->isVisibleTo(window)) {
        *error = QStringLiteral("no visible control %1").arg(name);
        return false;
    }
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    return true;
}

} // namespace

bool RunShotAction(QWidget* window, const ShotAction& action, QString* error) {
    if (action.What == ShotAction::Kind::Wait) {
        // Runs the event loop while waiting, so the window's timers fire: "2" waits 2000 ms.
        QTest::qWait(action.Target.toInt() * 1000);
        return true;
    }
    const bool done = action.What == ShotAction::Kind::Select
                          ? SelectItem(window, action.Target, error)
                          : ClickControl(window, action.Target, error);
    QApplication::processEvents();
    return done;
}
