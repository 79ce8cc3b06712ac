/*
 * Opens the agent's shared block, checks its owner, its size and the BlockSize stored in its
 * header, and only then reports Connected(). ConnectSharedMemory first drops an older mapping, so
 * it also serves to reconnect; every failure leaves through UnmapSharedMemory, directly or by
 * Refuse, with nothing mapped. The accessors hand out pointers into the mapping, which end with
 * it.
 */
#include "mibbridge/block_link.h"

#include "common/folders.h"
#include "mibbridge/mib_trace.h"
#include "platform/posix_shm.h"

#include <atomic>

namespace {

constexpr int WIN_VERSION_NEWEST = 99;

int Mapping = -1;
void* View = nullptr;
SM_HEADER* Header = nullptr;
SM_DEV* Devices[SM_DEV_COUNT] = {};
std::atomic<bool> IsConnected{false};
std::atomic<bool> IsIncompatible{false};

void TraceSizeLine() {
    MibTracef("\n Size of shared memory: %i B [%i kB] (%lli,%lli) ", SM_BLOCK_SIZE,
              SM_BLOCK_SIZE / 1024, static_cast<long long>(sizeof(SM_HEADER)),
              static_cast<long long>(sizeof(SM_DEV)));
}

int Refuse(long long found) {
    MibTracef("\n VerwionWins: %i ERROR - not compatible module versions: %lli B <> %i B  - \n"
              " Size of shared memory: %i B [%i kB] (%lli,%lli) [%lli, %lli]",
              GetWinVersion(), found, SM_BLOCK_SIZE, SM_BLOCK_SIZE, SM_BLOCK_SIZE / 1024,
              static_cast<long long>(sizeof(SM_HEADER)), static_cast<long long>(sizeof(SM_DEV)),
              static_cast<long long>(sizeof(SM_HEADER)), static_cast<long long>(sizeof(SM_DEV)));
    // UnmapSharedMemory leaves this flag alone, so Incompatible() still tells of the refusal once
    // the block is unmapped.
    IsIncompatible = true;
    UnmapSharedMemory();
    return 1;
}

} // namespace

int GetWinVersion() {
    return WIN_VERSION_NEWEST;
}

int ConnectSharedMemory() {
    UnmapSharedMemory();
    Mapping = ShmOpen(GlobalObjectName(SM_BLOCK_NAME));
    if (Mapping < 0) {
        UnmapSharedMemory();
        return 1;
    }
    // A block another user could have made or can write would let them steer the UPS-off
    // commands: refused like one of the wrong size.
    if (!ShmOwnedSafely(Mapping)) {
        MibTrace("\n ERROR - shared memory belongs to another user or is open to all  ");
        return Refuse(ShmSize(Mapping));
    }
    // A shorter object cannot be mapped whole: reading past its end would fault.
    long long size = ShmSize(Mapping);
    if (size < SM_BLOCK_SIZE) return Refuse(size);
    View = ShmMap(Mapping, SM_BLOCK_SIZE);
    if (!View) {
        UnmapSharedMemory();
        return 1;
    }
    TraceSizeLine();
    Header = static_cast<SM_HEADER*>(View);
    for (int i = 0; i < SM_DEV_COUNT; ++i)
        Devices[i] = &reinterpret_cast<SM_BLOCK*>(View)->Devices[i];
    // Acquire keeps the later reads of the block behind this one. An object that is long enough
    // but was built with another block size is caught here.
    std::int64_t stored = __atomic_load_n(&Header->BlockSize, __ATOMIC_ACQUIRE);
    if (stored != SM_BLOCK_SIZE) return Refuse(stored);
    MibTrace("\n\rCheck compatibility of shared memory structure ... OK  ");
    IsIncompatible = false;
    // Set after Header and Devices, so another thread that sees true finds them filled.
    IsConnected = true;
    MibTrace("\nConnected to shared memory .. OK");
    return 0;
}

void DisconnectSharedMemory() {
    UnmapSharedMemory();
    IsIncompatible = false;
    MibTrace("\nDisconnected from shared memory .. OK");
}

// Also run with nothing open: View is then null and Mapping -1. Pointers taken earlier from
// BlockHeader or BlockDevice must not be used afterwards.
void UnmapSharedMemory() {
    ShmUnmap(View, SM_BLOCK_SIZE);
    ShmClose(Mapping);
    View = nullptr;
    Mapping = -1;
    Header = nullptr;
    for (SM_DEV*& device : Devices) device = nullptr;
    IsConnected = false;
}

bool Connected() {
    return IsConnected;
}
bool Incompatible() {
    return IsIncompatible;
}
SM_HEADER* BlockHeader() {
    return Header;
}
// Null for an index out of range, just as without a connection.
SM_DEV* BlockDevice(int i) {
    return i >= 0 && i < SM_DEV_COUNT ? Devices[i] : nullptr;
}
