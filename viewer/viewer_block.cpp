/*
 * Chooses the memory block the viewer reads and publishes its header and kind through two atomics.
 * AttachViewerBlock tries to create, then to open, then falls back to a private block;
 * RetryNamedBlock can later replace the private one. ViewerDevice computes record addresses from
 * the header published at that moment.
 */
#include "viewer/viewer_block.h"

#include "common/debug_print.h"

#include <atomic>
#include <memory>

namespace {

std::unique_ptr<TSharedMemory> NamedBlock;
std::unique_ptr<TSharedMemory> PrivateBlock;
std::atomic<SM_HEADER*> Header{nullptr};
std::atomic<BLOCK_KIND> Kind{BLOCK_KIND::None};

void Use(TSharedMemory& block, BLOCK_KIND kind) {
    Header = block.GetHeader();
    Kind = kind;
}

bool OpenNamed() {
    auto block = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
    // A failed try leaves the block in use untouched, so this can be repeated.
    if (!block->IsOk()) return false;
    NamedBlock = std::move(block);
    Use(*NamedBlock, BLOCK_KIND::Opened);
    return true;
}

} // namespace

BLOCK_KIND AttachViewerBlock(bool mayCreate) {
    if (Debug.Level >= 1) DebugPrint("Connecting to shared memory ... ");
    if (mayCreate) {
        auto block = std::make_unique<TSharedMemory>(SM_MODE_CREATE);
        if (block->IsOk()) {
            NamedBlock = std::move(block);
            Use(*NamedBlock, BLOCK_KIND::Created);
            if (Debug.Level >= 1) DebugPrint("created OK\n");
            return Kind;
        }
    }
    if (!OpenNamed()) {
        if (Debug.Level >= 1) DebugPrint("ERROR\n");
        PrivateBlock = std::make_unique<TSharedMemory>(SM_MODE_PRIVATE);
        if (!PrivateBlock->IsOk()) {
            PrivateBlock.reset();
            Kind = BLOCK_KIND::None;
            return Kind;
        }
        Use(*PrivateBlock, BLOCK_KIND::Private);
    }
    if (Debug.Level >= 1) DebugPrint("connected OK\n");
    return Kind;
}

bool RetryNamedBlock() {
    // Only a private block is worth a retry: a named one already counts as success, and None as
    // failure.
    if (Kind != BLOCK_KIND::Private) return Kind != BLOCK_KIND::None;
    if (!OpenNamed()) return false;
    // The block opened last publishes the process-wide pointers; the private one stays mapped.
    if (Debug.Level >= 1) DebugPrint("\nShared memory of the agent opened");
    return true;
}

BLOCK_KIND ViewerBlockKind() {
    return Kind;
}

SM_HEADER* ViewerHeader() {
    return Header;
}

SM_DEV* ViewerDevice(int i) {
    // Read once, so the null check and the address use the same block even if the window thread
    // switches meanwhile.
    SM_HEADER* header = Header;
    if (!header || i < 0 || i >= SM_DEV_COUNT) return nullptr;
    return reinterpret_cast<SM_DEV*>(reinterpret_cast<char*>(header) + SM_HEADER_SIZE +
                                     static_cast<std::ptrdiff_t>(i) * SM_DEV_SIZE);
}

void DetachViewerBlock() {
    // The pointers are cleared before the blocks they refer to are destroyed.
    Header = nullptr;
    Kind = BLOCK_KIND::None;
    NamedBlock.reset();
    PrivateBlock.reset();
}
