/*
 * Passes an entry to the installed handler, or else to syslog under the daemon facility with the
 * process id. The mutex spans open, write and close, so two threads cannot mix their idents; the
 * handler path takes no lock.
 */
#include "platform/system_log.h"

#include <atomic>
#include <mutex>
#include <string>
#include <syslog.h>

namespace {

std::atomic<SystemLogHandler> Handler{nullptr};
std::mutex SyslogLock; // openlog and closelog change process-wide state

int Priority(SYSTEM_LOG_LEVEL level) {
    switch (level) {
    case SYSTEM_LOG_WARNING:
        return LOG_WARNING;
    case SYSTEM_LOG_ERROR:
        return LOG_ERR;
    default:
        return LOG_INFO;
    }
}

} // namespace

void WriteSystemLog(const char* ident, SYSTEM_LOG_LEVEL level, const char* text) {
    // One load serves both the test and the call, so a handler cleared meanwhile by another thread
    // cannot become a null call.
    if (SystemLogHandler handler = Handler.load()) return handler(ident, level, text);
    std::lock_guard guard(SyslogLock);
    // openlog keeps the pointer until closelog.
    std::string source = ident ? ident : "";
    ::openlog(source.c_str(), LOG_PID, LOG_DAEMON);
    ::syslog(Priority(level), "%s", text ? text : "");
    ::closelog();
}

void SetSystemLogHandler(SystemLogHandler handler) {
    Handler = handler;
}
