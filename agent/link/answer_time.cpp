/*
 * Turns agent seconds into a fixed English local-time text; the names come from tables here, since
 * strftime would take them from the locale.
 */
#include "agent/link/answer_time.h"

#include <cstdio>
#include <ctime>

void FormatAnswerTime(DWORD time, char* text, std::size_t size) {
    static const char* const days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm local{};
    // localtime_r fills this local struct, so no static buffer is shared; when it fails, the text
    // becomes empty.
    if (!localtime_r(&seconds, &local)) {
        std::snprintf(text, size, "%s", "");
        return;
    }
    std::snprintf(text, size, "%s %s %2d %02d:%02d:%02d %d", days[local.tm_wday % 7],
                  months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_year + 1900);
}
