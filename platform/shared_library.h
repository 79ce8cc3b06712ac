// Loading a shared library at run time and binding its exports by name.
#pragma once

#include <string>

// The library's handle, or nullptr; LibraryError then tells why.
void* LibraryOpen(const std::string& path);
// The address of an export, or nullptr when the library lacks it.
void* LibrarySymbol(void* library, const char* name);
void LibraryClose(void* library);
// The loader's text for the last failure of this thread ("" when there is none).
std::string LibraryError();
