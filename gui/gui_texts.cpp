/*
 * Decodes the slot's bytes afresh on each call, keeping no copy.
 */
#include "gui/gui_texts.h"

#include "common/language_texts.h"

QString UiText(int n) {
    return QString::fromUtf8(Text(n));
}
