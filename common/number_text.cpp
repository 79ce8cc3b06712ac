/*
 * Reads decimal text in 64-bit arithmetic and saturates the result to 32 bits; a null pointer
 * gives 0.
 */
#include "common/number_text.h"

#include <cctype>
#include <limits>

std::int32_t TextToLong32(const char* text) {
    if (!text) return 0;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + (*text - '0');
        // Stopping at 2147483648, one past the limit, prevents overflow on long digit runs and
        // still lets -2147483648 come out exactly.
        if (value > limit + 1) value = limit + 1; // keep it bounded; saturated below
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value > limit ? limit : value);
}
