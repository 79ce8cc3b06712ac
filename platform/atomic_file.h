// Writing a whole file so that readers see either the old or the new contents, never a
// half-written one.
#pragma once

#include <cstddef>
#include <string>

enum class FILE_SYNC { Durable, NoWait };

// Writes contents to a temporary file in the target's folder, flushes and fsyncs it, then
// renames it over path (and fsyncs the folder). With FILE_SYNC::NoWait nothing waits for the
// disk: readers still never see half a file, but a crash may lose the new contents. Returns 0,
// or the errno of the first step that failed; on failure the old file is left as it was and no
// temporary file remains. A symlink at path is replaced, not followed.
int WriteFileAtomically(const std::string& path, const std::string& contents, unsigned mode = 0644,
                        FILE_SYNC sync = FILE_SYNC::Durable);

// Writes every byte to fd, going on after short writes and interruptions. Returns 0 or errno.
int WriteAllBytes(int fd, const void* data, std::size_t size);
