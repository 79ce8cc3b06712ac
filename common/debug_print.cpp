#include "common/debug_print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

DEBUG_STATE Debug;

int DebugPrint(const char* text) {
    if (!text) return 0;
    int written = 0;
    if (Debug.Console) {
        written = static_cast<int>(std::fwrite(text, 1, std::strlen(text), stdout));
        std::fflush(stdout);
    }
    return written;
}

int DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        va_end(args);
        return 0;
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return DebugPrint(buffer.data());
}
