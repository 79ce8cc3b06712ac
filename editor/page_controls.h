// How the editor's pages make their controls: named for the tests and the form, placed.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

class PictureButton;
class QCheckBox;
class QLabel;
class QLineEdit;

template <typename T> T* MakeControl(QWidget* parent, const char* name, QRect place) {
    auto* control = new T(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(place);
    return control;
}

// A command image of 48 x 48 at place, its hover look in the darker marker colour.
PictureButton* MakeCommandImage(QWidget* parent, const char* name, const char* picture,
                                QPoint place);

// A shutdown rule's edit beside its switch: enabled showing value while the switch is on,
// else disabled and empty.
void ShowRuleEdit(const QCheckBox* rule, QLineEdit* edit, int value);
// The switch-off of the devices follows the system rules: with neither on, its group, switch,
// label and delay are disabled, the switch is turned off and the delay emptied.
void FollowSystemRules(bool anyRule, QWidget* group, QCheckBox* switchOff, QWidget* label,
                       QLineEdit* delay);

// The form's file dialog "OpenDialogFile" (filter "All Files|*.*"), not modal to the loop:
// chosen gets the full name of the file picked.
void ChooseProgramFile(QWidget* parent, const std::function<void(const QString&)>& chosen);

// The add-or-remove picture of a member place or condition row (32 x 32), hidden at first;
// its look shows in its property "look": "add" or "remove".
PictureButton* MakeAddRemoveImage(QWidget* parent, const QString& name, QPoint place);
void SetAddRemoveLook(PictureButton* image, bool remove);

// The controls of one action of an event: its switch and label, its delay and, on the actions
// that repeat, its interval (none elsewhere, as the system shutdown of a group has no delay).
struct ActionControls {
    QCheckBox* Switch = nullptr;
    QLabel* Label = nullptr;
    QLabel* DelayLabel = nullptr;
    QLineEdit* Delay = nullptr;
    QLabel* IntervalLabel = nullptr;
    QLineEdit* Interval = nullptr;
};
