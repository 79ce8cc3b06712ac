/*
 * Wraps the POSIX shared memory calls so that failures come back as values: a negative errno in
 * place of a descriptor or size, nullptr in place of a mapping. A descriptor from creating or
 * opening can be checked for size and owner before it is mapped. A mapping outlives its
 * descriptor, so the two are released separately.
 */
#include "platform/posix_shm.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int ShmCreate(const std::string& name, std::size_t size) {
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -errno;
    // A new object has length zero, and touching pages mapped beyond its end would raise SIGBUS.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // Saved first, because the two cleanup calls may overwrite errno.
        int error = errno;
        ::close(fd);
        ::shm_unlink(name.c_str());
        return -error;
    }
    return fd;
}

int ShmOpen(const std::string& name) {
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    return fd < 0 ? -errno : fd;
}

long long ShmSize(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -errno;
    return st.st_size;
}

bool ShmOwnedSafely(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    return (st.st_uid == 0 || st.st_uid == ::geteuid()) && (st.st_mode & S_IRWXO) == 0;
}

void* ShmMap(int fd, std::size_t size) {
    int flags = fd < 0 ? MAP_SHARED | MAP_ANONYMOUS : MAP_SHARED;
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, fd, 0);
    return base == MAP_FAILED ? nullptr : base;
}

void ShmUnmap(void* base, std::size_t size) {
    if (base) ::munmap(base, size);
}

void ShmClose(int fd) {
    if (fd >= 0) ::close(fd);
}

void ShmWriteByteSignalSafe(int fd, std::size_t size, std::size_t offset, unsigned char value) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(size)) return;
    [[maybe_unused]] ssize_t written = ::pwrite(fd, &value, 1, static_cast<off_t>(offset));
}

int ShmRemove(const std::string& name) {
    return ::shm_unlink(name.c_str()) == 0 ? 0 : errno;
}
