// The companion's side of the channel for tests: a client on the real socket, and a folder,
// instance and block of the test's own, so that no live agent is ever met.
#pragma once

#include "agent/companions/pipe_server.h"
#include "common/block/shared_memory.h"
#include "common/folders.h"
#include "platform/posix_shm.h"
#include "platform/seqpacket_socket.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Waits up to five seconds for test().
template <class Test> bool Eventually(Test test) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!test()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class CompanionClient {
  public:
    CompanionClient() : fd(SeqpacketConnect(RuntimeFolder() + PIPE_NAME)) {}
    ~CompanionClient() { SeqpacketClose(fd); }
    CompanionClient(const CompanionClient&) = delete;
    CompanionClient& operator=(const CompanionClient&) = delete;

    bool Ok() const { return fd > 0; }
    void Send(const Bytes& frame) const {
        ASSERT_EQ(SeqpacketSend(fd, frame.data(), frame.size()), 0);
    }
    // The next frame, waiting up to waitMs (five seconds unless told); empty when none came.
    Bytes Read(int waitMs = 5000) const {
        std::vector<char> ready;
        if (SeqpacketWait({fd}, ready, waitMs) != 1) return {};
        return Take();
    }
    // A frame already waiting, without waiting; empty when none.
    Bytes Take() const {
        Bytes frame(PIPE_FRAME_SIZE);
        std::size_t length = 0;
        int error = 0;
        if (SeqpacketReceive(fd, frame.data(), frame.size(), length, error) !=
            SeqpacketRead::Message)
            return {};
        frame.resize(length);
        return frame;
    }
    // True when the agent has closed this connection.
    bool Refused() const {
        std::vector<char> ready;
        if (SeqpacketWait({fd}, ready, 5000) != 1) return false;
        Bytes frame(PIPE_FRAME_SIZE);
        std::size_t length = 0;
        int error = 0;
        return SeqpacketReceive(fd, frame.data(), frame.size(), length, error) ==
               SeqpacketRead::Closed;
    }

  private:
    int fd;
};

// Points the runtime and data folders at a new folder under /tmp and takes a new instance
// name (a block's name outlives its object), so that no live agent is ever met. Returns the
// folder, or an empty text when it could not be made.
inline std::string UseOwnFolders(const std::string& prefix) {
    std::string pattern = "/tmp/kestrel-" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    ::setenv("KESTREL_RUNTIME_DIR", pattern.c_str(), 1);
    ::setenv("ALLUSERSPROFILE", pattern.c_str(), 1);
    static int serial = 0;
    std::string instance =
        prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    ::setenv("KESTREL_INSTANCE", instance.c_str(), 1);
    return pattern;
}

// A runtime folder, instance and block of the test's own.
class AgentSandbox : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = UseOwnFolders("agent");
        ASSERT_FALSE(dir.empty());
        sm = std::make_unique<TSharedMemory>(SM_MODE_CREATE);
        ASSERT_TRUE(sm->IsOk());
    }
    void TearDown() override {
        sm.reset();
        ShmRemove(SharedMemoryName());
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string dir;
    std::unique_ptr<TSharedMemory> sm;
};
