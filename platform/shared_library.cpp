/*
 * Wraps the dynamic loader and keeps each thread's last load error, since dlerror clears its text
 * once read.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace {
thread_local std::string LastError;
}

void* LibraryOpen(const std::string& path) {
    // RTLD_NOW resolves function references immediately, so a missing one fails here, not at its
    // first call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* text = dlerror();
        LastError = text ? text : "";
    }
    return library;
}

void* LibrarySymbol(void* library, const char* name) {
    dlerror();
    return library ? dlsym(library, name) : nullptr;
}

void LibraryClose(void* library) {
    if (library) dlclose(library);
}

std::string LibraryError() {
    return LastError;
}
