/*
 * Puts out an error line at once by flushing it.
 */
#include "agent/error_message.h"

#include <cstdio>

void ShowErrorMessage(const char* text, const char* title) {
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
}
