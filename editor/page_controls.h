// How the editor's pages make their controls: named for the tests and the form, placed.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class PictureButton;
class QCheckBox;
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
