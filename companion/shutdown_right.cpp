/*
 * Asks logind over a fresh connection and returns 0 only if the call succeeds with exactly "yes";
 * each other path returns 1. The administrator check goes to the trace alone and does not affect
 * the result.
 */
#include "companion/shutdown_right.h"

#include "common/config/admin_check.h"
#include "companion/companion_trace.h"
#include "platform/logind.h"

#include <string>
#include <unistd.h>

int CanShutdownSystem() {
    DebugPrintUserf("\n\rCurrent logged user: %.99s", CompanionUser().c_str());
    DebugPrintUser(IsProcessAdmin(::getpid()) ? "\n\rService have running an administrator "
                                              : "\n\rService are not an administrator ");
    int error = 0;
    std::unique_ptr<Logind> logind = Logind::Connect(error);
    if (!logind) {
        DebugPrintUserf("\n\rCannot reach logind: %i ", error);
        return 1;
    }
    DebugPrintUser("\n\rCheck privilege for shutdown system ... ");
    std::string answer;
    error = logind->CanPowerOff(answer);
    if (error == 0 && answer == "yes") {
        DebugPrintUser("rights OK !");
        return 0;
    }
    // A refusal can come without an error: "challenge" arrives with error 0 and is traced as the
    // answer itself, while a failed call traces logind's error text.
    DebugPrintUserf("\n\rCheck error: %i [%s] ", error,
                    error ? logind->ErrorText().c_str() : answer.c_str());
    DebugPrintUser("\n\rCurrent user have NOT privilege for shutdown system ! ");
    return 1;
}
