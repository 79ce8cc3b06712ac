/*
 * Keeps a flag, a mutex and a condition variable in shared memory, so that separate processes can
 * signal each other. Create restricts and maps the object, initialises it and publishes Ready
 * last; Open accepts it only once the size and Ready are right. After that Set and Wait touch the
 * flag only under the mutex. The flag is not a counter: two Sets before a Wait leave one signal.
 */
#include "platform/named_event.h"

#include "platform/object_access.h"
#include "platform/posix_shm.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <pthread.h>

struct NamedEvent::Shared {
    std::uint32_t Ready;
    std::uint32_t Signalled;
    pthread_mutex_t Mutex;
    pthread_cond_t Cond;
};

namespace {

constexpr std::uint32_t READY = 0x4B455654; // set last by the creator

bool IsReady(const void* shared) {
    // Acquire pairs with the release store in InitShared: whoever sees READY also sees the
    // finished mutex and condition variable.
    return __atomic_load_n(static_cast<const std::uint32_t*>(shared), __ATOMIC_ACQUIRE) == READY;
}

timespec Deadline(int timeoutMs) {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // At 0.7 s past a second, 1500 ms gives 1 s and 1,200,000,000 ns, which the carry turns into 2
    // s and 200,000,000 ns. Unnormalised nanoseconds would make the timed wait fail with EINVAL.
    t.tv_sec += timeoutMs / 1000;
    t.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// Robust, so that a process dying inside Set or Wait does not leave the event locked for good.
void InitShared(NamedEvent::Shared* s) {
    pthread_mutexattr_t ma;
    ::pthread_mutexattr_init(&ma);
    ::pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&s->Mutex, &ma);
    ::pthread_mutexattr_destroy(&ma);
    pthread_condattr_t ca;
    ::pthread_condattr_init(&ca);
    ::pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
    ::pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    ::pthread_cond_init(&s->Cond, &ca);
    ::pthread_condattr_destroy(&ca);
    s->Signalled = 0;
    __atomic_store_n(&s->Ready, READY, __ATOMIC_RELEASE);
}

void Lock(NamedEvent::Shared* s) {
    // EOWNERDEAD still means the lock was obtained. Unlocking without marking it consistent would
    // make the mutex unusable for every process.
    if (::pthread_mutex_lock(&s->Mutex) == EOWNERDEAD) ::pthread_mutex_consistent(&s->Mutex);
}

// Maps an object of the event's size; null (error set) when it has another size.
NamedEvent::Shared* MapEvent(int fd, int& error) {
    // Checked before mapping, since touching pages beyond the end of a shorter object raises
    // SIGBUS.
    if (ShmSize(fd) != static_cast<long long>(sizeof(NamedEvent::Shared))) {
        error = ENOENT;
        return nullptr;
    }
    void* base = ShmMap(fd, sizeof(NamedEvent::Shared));
    if (!base) error = errno;
    return static_cast<NamedEvent::Shared*>(base);
}

} // namespace

NamedEvent::NamedEvent(Shared* shared, std::string name, bool owner)
    : shared(shared), name(std::move(name)), owner(owner) {}

std::unique_ptr<NamedEvent> NamedEvent::Create(const std::string& name, int& error) {
    int fd = ShmCreate(name, sizeof(Shared));
    if (fd == -EEXIST) {
        ShmRemove(name);
        fd = ShmCreate(name, sizeof(Shared));
    }
    if (fd < 0) {
        error = -fd;
        return nullptr;
    }
    // Access is settled before the event is initialised, and a failure here skips the mapping and
    // removes the name.
    error = RestrictToGroup(fd);
    Shared* shared = error ? nullptr : MapEvent(fd, error);
    ShmClose(fd);
    if (!shared) {
        ShmRemove(name);
        return nullptr;
    }
    InitShared(shared);
    return std::unique_ptr<NamedEvent>(new NamedEvent(shared, name, true));
}

std::unique_ptr<NamedEvent> NamedEvent::Open(const std::string& name, int& error) {
    int fd = ShmOpen(name);
    if (fd < 0) {
        error = -fd;
        return nullptr;
    }
    Shared* shared = MapEvent(fd, error);
    ShmClose(fd);
    if (shared && !IsReady(shared)) {
        ShmUnmap(shared, sizeof(Shared));
        error = ENOENT;
        return nullptr;
    }
    if (!shared) return nullptr;
    error = 0;
    return std::unique_ptr<NamedEvent>(new NamedEvent(shared, name, false));
}

NamedEvent::~NamedEvent() {
    ShmUnmap(shared, sizeof(Shared));
    if (owner) ShmRemove(name);
}

void NamedEvent::Set() {
    Lock(shared);
    shared->Signalled = 1;
    ::pthread_cond_signal(&shared->Cond);
    ::pthread_mutex_unlock(&shared->Mutex);
}

bool NamedEvent::Wait(int timeoutMs) {
    timespec deadline = Deadline(timeoutMs < 0 ? 0 : timeoutMs);
    Lock(shared);
    // Rechecks the flag because a wait can wake without a signal, or after another waiter has
    // taken it.
    while (!shared->Signalled) {
        int rc = timeoutMs < 0 ? ::pthread_cond_wait(&shared->Cond, &shared->Mutex)
                               : ::pthread_cond_timedwait(&shared->Cond, &shared->Mutex, &deadline);
        if (rc == EOWNERDEAD) ::pthread_mutex_consistent(&shared->Mutex);
        if (rc == ETIMEDOUT) break;
    }
    // Read after a timeout too, so a signal that arrives just at the deadline is still taken.
    bool taken = shared->Signalled != 0;
    shared->Signalled = 0;
    ::pthread_mutex_unlock(&shared->Mutex);
    return taken;
}
