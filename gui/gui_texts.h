// Language texts as Qt strings.
#pragma once

#include <QString>

// Text slot n of the program's section (UTF-8), "" for a number outside the slots.
QString UiText(int n);
