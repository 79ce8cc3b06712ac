// TSharedMemory: creates or opens the shared-memory block, checks its size and publishes the
// header and device-record pointers; the agent's object also carries the local message list.
#pragma once

#include "common/block/local_messages.h"
#include "common/block/shared_memory_block.h"

#include <string>

// Construction modes.
constexpr int SM_MODE_CREATE = 0;  // fails when the block exists already
constexpr int SM_MODE_OPEN = 1;    // the existing block, when its BlockSize is right
constexpr int SM_MODE_PRIVATE = 2; // an unnamed block of this process (the viewer's fallback)

// Process-wide pointers to the mapped block; null while no block is mapped.
extern SM_HEADER* SMHeader;
extern SM_DEV* SMDevices[SM_DEV_COUNT];

// The name the block has in the system-wide namespace.
std::string SharedMemoryName();

class TSharedMemory {
  public:
    // Any mode other than the three above leaves the object unmapped with IsOk() true.
    explicit TSharedMemory(int mode);
    ~TSharedMemory();
    TSharedMemory(const TSharedMemory&) = delete;
    TSharedMemory& operator=(const TSharedMemory&) = delete;

    SM_HEADER* GetHeader() const { return header; }
    // Record i (callers pass 0-31), or null when not mapped.
    SM_DEV* GetDevice(int i) const;
    int IsOk() const { return ok; }
    // The descriptor of the named object, -1 for none.
    int Descriptor() const { return mapping; }
    // Unmaps the block and clears the process-wide pointers; the object stays, IsOk() is 0.
    // The name is kept, as the other programs may still have the block mapped.
    void Close();

    // The local message list; time is the agent clock (AgentTime) at the call.
    int AddMessage(const char* text, std::uint32_t time) { return Messages.Add(text, time); }
    int DeleteMessage(int i) { return Messages.Delete(i); }
    TLocalMessages Messages;

    // Name of the main ini file, printed in traces.
    char IniName[260] = {};

  private:
    void Create();
    void Open();
    void MapPrivate();
    bool WaitForBlockSize(std::int64_t& stored);
    void Publish();

    int mapping = -1;         // descriptor of the named object
    void* view = nullptr;     // base of the mapped view
    std::size_t viewSize = 0; // bytes mapped
    SM_HEADER* header = nullptr;
    int ok = 1;
};
