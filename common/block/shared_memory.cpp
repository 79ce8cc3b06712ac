#include "common/block/shared_memory.h"

#include "common/debug_print.h"
#include "common/folders.h"
#include "platform/object_access.h"
#include "platform/posix_shm.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

SM_HEADER* SMHeader = nullptr;
SM_DEV* SMDevices[SM_DEV_COUNT] = {};

namespace {

// An opener that finds the block without its size yet (a creator still filling it in) asks
// again this often before it gives up.
constexpr int OPEN_ATTEMPTS = 20;
constexpr auto OPEN_RETRY_PAUSE = std::chrono::milliseconds(50);

// BlockSize lies at offset 0 of the page-aligned view, so it can be read and written as one
// atomic 64-bit value: openers never see a half-written size.
std::int64_t LoadBlockSize(const void* view) {
    return __atomic_load_n(static_cast<const std::int64_t*>(view), __ATOMIC_ACQUIRE);
}
void StoreBlockSize(void* view, std::int64_t size) {
    __atomic_store_n(static_cast<std::int64_t*>(view), size, __ATOMIC_RELEASE);
}

void TraceSize() {
    if (Debug.Level >= 1)
        DebugPrintf("\n Size of shared memory: %i B [%i kB] (%i,%i) ", SM_BLOCK_SIZE,
                    SM_BLOCK_SIZE / 1024, SM_HEADER_SIZE, SM_DEV_SIZE);
}

} // namespace

std::string SharedMemoryName() {
    return GlobalObjectName(SM_BLOCK_NAME);
}

TSharedMemory::TSharedMemory(int mode) {
    switch (mode) {
    case SM_MODE_CREATE:
        Create();
        break;
    case SM_MODE_OPEN:
        Open();
        break;
    case SM_MODE_PRIVATE:
        MapPrivate();
        break;
    default:
        break;
    }
}

TSharedMemory::~TSharedMemory() {
    Close();
}

SM_DEV* TSharedMemory::GetDevice(int i) const {
    if (!view) return nullptr;
    return reinterpret_cast<SM_DEV*>(static_cast<char*>(view) + SM_HEADER_SIZE +
                                     static_cast<std::ptrdiff_t>(i) * SM_DEV_SIZE);
}

void TSharedMemory::Close() {
    if (header && SMHeader == header) {
        SMHeader = nullptr;
        std::fill(std::begin(SMDevices), std::end(SMDevices), nullptr);
        SetDebugLogReady(false);
    }
    ShmUnmap(view, viewSize);
    ShmClose(mapping);
    view = nullptr;
    viewSize = 0;
    header = nullptr;
    mapping = -1;
    ok = 0;
}

void TSharedMemory::Create() {
    std::string name = SharedMemoryName();
    mapping = ShmCreate(name, SM_BLOCK_SIZE);
    if (mapping < 0) return Close();
    // A block we made but could not finish must not stay behind for the next creator.
    if (RestrictToGroup(mapping) != 0 || !(view = ShmMap(mapping, SM_BLOCK_SIZE))) {
        Close();
        ShmRemove(name);
        return;
    }
    viewSize = SM_BLOCK_SIZE;
    std::memset(view, 0, SM_BLOCK_SIZE);
    TraceSize();
    Publish();
    StoreBlockSize(view, SM_BLOCK_SIZE);
    DebugPrintf("\n Size of SM shared memory: %lli B", static_cast<long long>(header->BlockSize));
}

void TSharedMemory::Open() {
    mapping = ShmOpen(SharedMemoryName());
    if (mapping < 0) return Close();
    // /dev/shm is open to every user: a block put there by another user would hand them the
    // agent's request and command slots.
    if (!ShmOwnedSafely(mapping)) {
        if (Debug.Level >= 1)
            DebugPrint("\n ERROR - shared memory belongs to another user or is open to all  ");
        return Close();
    }
    std::int64_t stored = 0;
    bool whole = WaitForBlockSize(stored);
    if (view) TraceSize();
    if (!whole || stored != SM_BLOCK_SIZE) {
        if (Debug.Level >= 1)
            DebugPrintf("\n ERROR - not compatible module versions: %lli B <> %i B  ",
                        static_cast<long long>(stored), SM_BLOCK_SIZE);
        return Close();
    }
    Publish();
    DebugPrint("\n\rCheck compatibility of shared memory structure ... OK  ");
}

// Maps what the object holds (never past its end) and reads BlockSize, asking again while the
// object is empty or its size is still 0. True when the object is a whole block long.
bool TSharedMemory::WaitForBlockSize(std::int64_t& stored) {
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(OPEN_RETRY_PAUSE);
        long long size = ShmSize(mapping);
        if (size < 0) return false;
        if (size < static_cast<long long>(sizeof(std::int64_t))) continue;
        ShmUnmap(view, viewSize);
        viewSize = static_cast<std::size_t>(std::min<long long>(size, SM_BLOCK_SIZE));
        view = ShmMap(mapping, viewSize);
        if (!view) return false;
        stored = LoadBlockSize(view);
        if (stored != 0) return viewSize == SM_BLOCK_SIZE;
    }
    return false;
}

void TSharedMemory::MapPrivate() {
    view = ShmMap(-1, SM_BLOCK_SIZE);
    if (!view) return Close();
    viewSize = SM_BLOCK_SIZE;
    TraceSize();
    Publish();
}

void TSharedMemory::Publish() {
    header = static_cast<SM_HEADER*>(view);
    SMHeader = header;
    for (int i = 0; i < SM_DEV_COUNT; ++i) SMDevices[i] = GetDevice(i);
    // The debug log is written only while the program's block is mapped.
    SetDebugLogReady(true);
}
