/*
 * Keeps one static text describing the running system, filled on request, and turns version codes
 * into printable names through a table.
 */
#include "common/os_version_text.h"

#include "common/os_version.h"
#include "platform/machine_info.h"

#include <cstdio>
#include <string>

namespace {

// Shared by all callers: a pointer from OSText stays valid, but the next successful
// GetOSVersionText changes the text behind it.
char OSVersionText[OS_TEXT_SIZE];

struct OS_NAME {
    int Code;
    const char* Name;
};

constexpr OS_NAME OS_NAMES[] = {
    {OSVER_9X, "Windows 95,98,ME"},
    {OSVER_NT4, "Windows NT"},
    {OSVER_2000, "Windows 2000"},
    {OSVER_XP, "Windows XP"},
    {OSVER_2003, "Windows 2003"},
    {OSVER_VISTA, "Windows Vista"},
    {OSVER_7, "Windows 7"},
    {OSVER_2008, "Windows Server 2008"},
    {OSVER_2008R2, "Windows Server 2008 R2"},
    {OSVER_8, "Windows 8"},
    {OSVER_2012, "Windows Server 2012"},
    {OSVER_81, "Windows 8.1"},
    {OSVER_2012R2, "Windows Server 2012 R2"},
    {OSVER_10, "Windows 10"},
    {OSVER_2016, "Windows Server 2016"},
    {OSVER_NEWER, "NT compatible"},
};

} // namespace

void GetOSVersionText() {
    std::string text;
    if (KernelDescription(text))
        std::snprintf(OSVersionText, sizeof OSVersionText, "%s", text.c_str());
}

const char* OSText() {
    return OSVersionText;
}

int GetOSVersionCode(int print) {
    // print only refreshes the text; the returned code does not depend on it.
    if (print) GetOSVersionText();
    return GetOSVersion();
}

const char* OSVersionName(int code) {
    // Searched by code, not indexed, because the codes have a gap (16 to 98).
    for (const OS_NAME& entry : OS_NAMES)
        if (entry.Code == code) return entry.Name;
    return "Unknow !";
}
