/*
 * Describes a window's named widgets as a JSON array, the window first and then its descendants at
 * any depth. Each entry has the name, class, place, visibility and text, with a colour or list
 * items added only where the widget has them. Values are read from the live widgets, so the report
 * shows their state at the time of the call.
 */
#include "tools/guishot/widget_report.h"

#include "gui/widget_hint.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace {

// The known Qt classes answer directly, even with an empty text. Other widgets are asked for a
// "text" property, and the hint stands in only when that is empty.
QString TextOf(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
    if (auto* group = qobject_cast<const QGroupBox*>(w)) return group->title();
    const QString text = w->property("text").toString();
    return text.isEmpty() ? WidgetHint(w) : text;
}

// The painted widgets publish their colour; labels show theirs as the text colour.
QColor ColourOf(const QWidget* w) {
    // A widget without this property gives an invalid QVariant, which does not convert, so the
    // label case is tried next.
    const QVariant colour = w->property("color");
    if (colour.canConvert<QColor>() && colour.value<QColor>().isValid())
        return colour.value<QColor>();
    if (qobject_cast<const QLabel*>(w)) return w->palette().color(w->foregroundRole());
    return {};
}

QJsonArray ItemsOf(const QAbstractItemView* view) {
    QJsonArray items;
    const QAbstractItemModel* model = view->model();
    if (!model) return items;
    // Only the first column of the rows directly under the view's root is listed; deeper levels of
    // a tree are not.
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
        items.append(model->index(row, 0, view->rootIndex()).data().toString());
    return items;
}

QJsonObject Report(QWidget* window, QWidget* w) {
    // mapTo gives the place within the window however deep the widget is nested; the window itself
    // is at 0, 0.
    const QRect geometry(w->mapTo(window, QPoint(0, 0)), w->size());
    // Visibility is asked relative to the window, so a widget inside a hidden panel counts as not
    // visible.
    QJsonObject entry{
        {"name", w->objectName()},
        {"class", QString::fromLatin1(w->metaObject()->className())},
        {"x", geometry.x()},
        {"y", geometry.y()},
        {"width", geometry.width()},
        {"height", geometry.height()},
        {"visible", w == window ? w->isVisible() : w->isVisibleTo(window)},
        {"text", TextOf(w)},
    };
    const QColor colour = ColourOf(w);
    if (colour.isValid()) entry.insert("color", ArgbText(colour));
    if (auto* view = qobject_cast<const QAbstractItemView*>(w))
        entry.insert("items", ItemsOf(view));
    return entry;
}

// Leaves out unnamed widgets and Qt's own inner ones, such as "qt_scrollarea_viewport".
bool Named(const QWidget* w) {
    const QString name = w->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

} // namespace

QString ArgbText(const QColor& colour) {
    // The prefix stays outside toUpper to keep its small x. Eight digits with leading zeroes hold
    // alpha, red, green and blue: opaque #f79432 gives 0xFFF79432.
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(colour.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

QJsonArray ReportNamedWidgets(QWidget* window) {
    QJsonArray report;
    if (Named(window)) report.append(Report(window, window));
    // findChildren searches all levels but leaves out the window, which is why it is added
    // separately above.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (Named(w)) report.append(Report(window, w));
    return report;
}
