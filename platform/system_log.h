// The system log (syslog; journald collects it), where the agent's events can also go.
#pragma once

enum SYSTEM_LOG_LEVEL : int {
    SYSTEM_LOG_INFORMATION = 0,
    SYSTEM_LOG_WARNING = 1,
    SYSTEM_LOG_ERROR = 2,
};

// Writes one entry under ident: the source is opened, written to and closed again, so no
// other module's syslog settings stay changed.
void WriteSystemLog(const char* ident, SYSTEM_LOG_LEVEL level, const char* text);

using SystemLogHandler = void (*)(const char* ident, SYSTEM_LOG_LEVEL level, const char* text);
// Test-only: entries go to handler instead of the system log; nullptr restores syslog.
void SetSystemLogHandler(SystemLogHandler handler);
