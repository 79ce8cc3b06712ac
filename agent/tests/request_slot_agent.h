// The agent's side of the block's request slot for tests of its clients: it takes a client's
// claim and records each raw frame, answering it or staying silent.
#pragma once

#include "common/block/shared_memory.h"
#include "common/block/ups_command_frames.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// The agent's side of the request slot: takes a client's claim, sends (records) each new
// raw frame and answers it, or stays silent.
class FakeAgent {
  public:
    struct SEEN {
        WORD Device;
        BYTE Type;
        WORD Code;
        COMMAND_FRAME Frame;
    };

    explicit FakeAgent(bool answers) : answers(answers), worker([this] { Run(); }) {}
    ~FakeAgent() {
        stop = true;
        worker.join();
    }
    std::vector<SEEN> Seen() {
        std::lock_guard guard(lock);
        return seen;
    }

  private:
    void Run() {
        SM_RQ& rq = SMHeader->RQ;
        while (!stop) {
            BYTE owner = ReadFlag(rq.PortLock);
            if (owner == PORTLOCK_CLIENT || owner == PORTLOCK_CLIENT_2)
                WriteFlag(rq.PortLock, PORTLOCK_AGENT);
            if (ReadFlag(rq.RQStatus) == RQSTATUS_NEW) Send(rq);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Send(SM_RQ& rq) {
        WriteFlag(rq.RQStatus, RQSTATUS_SENT);
        {
            std::lock_guard guard(lock);
            seen.push_back(
                {rq.RQDevice, rq.RQType, rq.RQCode, {rq.RQData, rq.RQData + rq.RQLength}});
        }
        if (!answers) return;
        rq.RSData[0] = '(';
        rq.RSLength = 1;
        WriteFlag(rq.RQStatus, RQSTATUS_ANSWERED);
    }

    const bool answers;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<SEEN> seen;
    std::thread worker;
};
