// How the editor's pages make their controls: named for the tests and the form, placed.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class PictureButton;

template <typename T> T* MakeControl(QWidget* parent, const char* name, QRect place) {
    auto* control = new T(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(place);
    return control;
}

// A command image of 48 x 48 at place, its hover look in the darker marker colour.
PictureButton* MakeCommandImage(QWidget* parent, const char* name, const char* picture,
                                QPoint place);
