// Finding the row (or any holder) of a control that sits inside it.
#pragma once

class QObject;
class QString;

// The first parent, grandparent and so on of control whose class name equals className
// without regard to case; nullptr when the top is reached first.
QObject* FindParentOfClass(const QObject* control, const QString& className);
