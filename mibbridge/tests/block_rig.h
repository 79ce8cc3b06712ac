// A block as the agent leaves it, made by the test under the instance name in force: Running
// 1 and a heartbeat the test keeps fresh (or lets go stale).
#pragma once

#include "agent/tests/agent_process.h"
#include "common/block/shared_memory.h"
#include "platform/posix_shm.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace mib_test {

using namespace std::chrono_literals;

using agent_test::WaitUntil;

class BlockRig {
  public:
    BlockRig() = default;
    BlockRig(const BlockRig&) = delete;
    BlockRig& operator=(const BlockRig&) = delete;
    ~BlockRig() { StopBlock(); }

    // A fresh block with Running 1 and a heartbeat renewed every 200 ms.
    void StartBlock() {
        ShmRemove(SharedMemoryName());
        block = std::make_unique<TSharedMemory>(SM_MODE_CREATE);
        ASSERT_TRUE(block->IsOk());
        WriteFlag(Header().Running, 1);
        beating = true;
        heart = std::thread([this] {
            while (beating) {
                __atomic_store_n(&Header().Heartbeat, static_cast<DWORD>(std::time(nullptr)),
                                 __ATOMIC_RELEASE);
                std::this_thread::sleep_for(200ms);
            }
        });
    }
    void StopHeartbeat() {
        beating = false;
        if (heart.joinable()) heart.join();
    }
    void StopBlock() {
        StopHeartbeat();
        if (block) ShmRemove(SharedMemoryName());
        block.reset();
    }

    SM_HEADER& Header() { return *block->GetHeader(); }
    SM_DEV& Device() { return *block->GetDevice(0); }
    // The eight bytes of the SNMP command slot, 570-577.
    std::vector<BYTE> CommandBytes() {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&Header().SNMP);
        return std::vector<BYTE>(bytes, bytes + sizeof(SM_SNMP_CMD));
    }

    std::unique_ptr<TSharedMemory> block;

  private:
    std::atomic<bool> beating{false};
    std::thread heart;
};

} // namespace mib_test
