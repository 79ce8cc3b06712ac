/*
 * Gives the fixed frame length for each request kind.
 */
#include "common/protocol/pipe_records.h"

std::size_t PipeRequestLength(std::uint8_t kind) {
    switch (kind) {
    case MEX_SHUTDOWN:
        return sizeof(PIPE_SHUTDOWN);
    case MEX_MESSAGEREAD:
        return sizeof(PIPE_MESSAGEREAD);
    case MEX_CANCELCOUNTDOWN:
    case MEX_STOPAGENT:
    case MEX_LOGOFF:
        // These kinds carry no payload, just Length and Kind.
        return 2;
    default:
        return 0;
    }
}
