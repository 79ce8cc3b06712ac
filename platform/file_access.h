// Appending to the logs that several programs and threads share.
#pragma once

#include "platform/object_access.h"

#include <cstddef>
#include <string>

// Appends size bytes to path in one write(2), so that what two callers append never mixes.
// The file is opened for every call and closed again; a symbolic link in its place is
// refused. A file this call creates gets mode exactly (umask aside) and, when we run as root
// and group exists, the owner root and that group. Returns 0 or the errno of the step that
// failed; nothing is written then: a write cut short (a full disk) is cut back off, so the
// next append never glues onto half a line. With length, the file's length afterwards.
int AppendToFile(const std::string& path, const void* data, std::size_t size, unsigned mode,
                 const char* group = KESTREL_GROUP, long long* length = nullptr);

// Reads a whole regular file of at most limit bytes into data. 0, or an errno: EINVAL for
// anything but a regular file (a FIFO or a device node is never waited on), EFBIG for a file
// longer than limit, or the errno of the step that failed.
int ReadRegularFile(const std::string& path, std::string& data, std::size_t limit);
