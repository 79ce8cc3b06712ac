/*
 * Holds the start state and the change flag with their starting values, and gives the message for
 * a start state. START_OK and unknown values give an empty text.
 */
#include "wizard/wizard_state.h"

namespace guidra {

BYTE StartState = START_OK;
int ConfigChanged = 0;

QString StartMessage(BYTE state) {
    switch (state) {
    case START_NO_LANGUAGE:
        return QStringLiteral("Cannot load language strings file !");
    case START_NO_TEXT_MEMORY:
        return QStringLiteral("Low memory for strings !");
    case START_NO_CONFIGURATION:
        return QStringLiteral("Cannot load initialization file !");
    case START_ALREADY_RUNNING:
        return QStringLiteral("GUIDRA already runs");
    default:
        return {};
    }
}

} // namespace guidra
