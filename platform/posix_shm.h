// Named and anonymous POSIX shared memory, mapped read/write and shared between processes.
#pragma once

#include <cstddef>
#include <string>

// Creates the named object with the given size; fails with -EEXIST when it exists already.
// Returns the descriptor, or -errno (nothing is left behind on failure).
int ShmCreate(const std::string& name, std::size_t size);
// Opens the existing named object read/write. Returns the descriptor, or -errno.
int ShmOpen(const std::string& name);
// The object's current size in bytes, or -errno.
long long ShmSize(int fd);
// Whether an object someone else may have made is fit to share: it belongs to root or to us
// and gives other users no access.
bool ShmOwnedSafely(int fd);
// Maps size bytes of the object (or, with fd -1, fresh anonymous zeroed memory); nullptr on
// failure.
void* ShmMap(int fd, std::size_t size);
void ShmUnmap(void* base, std::size_t size);
void ShmClose(int fd);
// Writes one byte at offset through the descriptor, not through a mapping, and only while the
// object is still at least size bytes long; safe inside a signal handler, never faults.
void ShmWriteByteSignalSafe(int fd, std::size_t size, std::size_t offset, unsigned char value);
// Removes the name; processes that mapped the object keep their mapping. Returns 0 or errno.
int ShmRemove(const std::string& name);
