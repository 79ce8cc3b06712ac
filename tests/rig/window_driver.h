// Driving a window program in a test as a user would: controls found by name, clicked only when
// shown, and the whole program run on a command line with a script for its window.
#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace window_test {

template <typename T> T* Find(QObject* form, const char* name) {
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}
inline QWidget* Control(QWidget* form, const char* name) {
    return Find<QWidget>(form, name);
}
inline bool Shown(QWidget* form, const char* name) {
    QWidget* w = Control(form, name);
    return w && w->isVisible();
}
inline QString LabelText(QWidget* form, const char* name) {
    QLabel* label = Find<QLabel>(form, name);
    return label ? label->text() : QString();
}
// A click as the user gives it: only on a control that is shown.
inline void Click(QWidget* form, const char* name) {
    QWidget* w = Control(form, name);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible()) << name << " is hidden";
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
inline void Hover(QWidget* w, bool enter) {
    if (enter) {
        const QPointF at = QRectF(w->rect()).center();
        QEnterEvent event(at, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
}

// The shown top-level window of the form's class.
template <typename Form> Form* OpenForm() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<Form*>(w); form && form->isVisible()) return form;
    return nullptr;
}

// Runs a whole program (its main on program and args); script drives the window once its loop
// runs. Returns the exit code; a window the script leaves open fails the test and is taken
// down.
template <typename Form>
int RunWindowProgram(int (*main)(int, char**), const std::string& program,
                     std::vector<std::string> args, const std::function<void(Form*)>& script) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    QTimer::singleShot(0, [&] {
        Form* form = OpenForm<Form>();
        if (!form) {
            ADD_FAILURE() << "no window";
            QApplication::quit();
            return;
        }
        script(form);
        if (OpenForm<Form>()) {
            ADD_FAILURE() << "the window stays open";
            QApplication::quit();
        }
    });
    return main(static_cast<int>(args.size()), argv.data());
}

} // namespace window_test
