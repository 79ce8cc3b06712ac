// The agent as a console program polls two devices of different families on one simulated
// line: their requests take turns, a raw request of another process is answered, and a device
// that falls silent loses its link while the other keeps it.
#include "line_rig.h"

#include "agent/link/device_frames.h"
#include "common/block/shared_memory.h"
#include "tools/upssim/sim_process.h"

#include <cstdio>
#include <cstring>

using namespace agent_test;

namespace {

std::string RequestLine(BYTE type, BYTE address, WORD code) {
    BYTE frame[REQUEST_FRAME_MAX];
    int length = BuildRequestFrame(type, 0, address, code, 0, frame);
    std::string text;
    for (int i = 0; i < length; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", frame[i]);
        text += hex;
    }
    return text;
}

struct PollingAgentTest : ::testing::Test {
    LineRig rig;
    SimProcess& sim = rig.sim;
    const SM_DEV& Dev(int i) const { return rig.Dev(i); }
};

} // namespace

TEST_F(PollingAgentTest, ConsoleRunPollsTwoFamiliesOnOneLine) {
    // The sample configuration's one device gives way to the two on the simulated line.
    ASSERT_EQ(
        rig.Start({{"21:1", "Kavor", "KAVOR1000000", 1}, {"17:2", "Kelta", "KELTA1000000", 2}}),
        "");

    // The devices take turns, each walking its rotation; the KELTA ratings (QMD) are asked
    // again only once in ten passes.
    const WORD kavor[] = {801, 802, 803, 804, 805};
    const WORD kelta[] = {701, 702, 703, 704, 702};
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back(RequestLine(21, 1, kavor[i]));
        expected.push_back(RequestLine(17, 2, kelta[i]));
    }
    ASSERT_TRUE(WaitUntil([&] { return sim.Frames().size() >= expected.size(); }))
        << rig.AgentOutput();
    std::vector<std::string> frames = sim.Frames();
    frames.resize(expected.size());
    EXPECT_EQ(frames, expected);
    for (int i : {0, 1}) {
        EXPECT_EQ(Dev(i).CommStatus, COMM_OK) << i;
        EXPECT_STREQ(Dev(i).CommText, "OK") << i;
    }

    // A raw frame from this process, the way a viewer sends one.
    SM_HEADER& header = *rig.block->GetHeader();
    SM_RQ& rq = header.RQ;
    ASSERT_TRUE(WaitUntil([&] { return ClaimPortLock(header, PORTLOCK_CLIENT); }));
    BYTE request[REQUEST_FRAME_MAX];
    int length = BuildRequestFrame(21, 0, 1, 803, 0, request);
    rq.RQDevice = 0;
    rq.RQType = 21;
    rq.RQCode = RQCODE_RAW_FRAME;
    std::memcpy(rq.RQData, request, static_cast<size_t>(length));
    rq.RQLength = static_cast<WORD>(length);
    WriteFlag(rq.RQStatus, RQSTATUS_NEW);
    ASSERT_TRUE(WaitUntil([&] { return ReadFlag(rq.RQStatus) <= RQSTATUS_WAIT_LIMIT; }));
    EXPECT_EQ(ReadFlag(rq.RQStatus), RQSTATUS_ANSWERED);
    ASSERT_GE(rq.RSLength, 12);
    EXPECT_EQ(std::memcmp(rq.RSData, "\x02\x22\x20RS", 5), 0);
    EXPECT_EQ(rq.RSData[rq.RSLength - 1], ETX);
    ReleasePortLock(header);

    // The KAVOR device falls silent: after six time-outs its link is lost; the KELTA device
    // keeps answering.
    ASSERT_EQ(sim.Control("inject 1 silence"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return Dev(0).CommStatus == COMM_TIMEOUT; }, 120s))
        << rig.AgentOutput();
    EXPECT_EQ(Dev(0).ErrorCount, 6);
    EXPECT_STREQ(Dev(0).CommText, "! TIMEOUT !");
    size_t before = sim.Frames().size();
    EXPECT_TRUE(WaitUntil([&] { return sim.Frames().size() >= before + 2; }));
    EXPECT_EQ(Dev(1).CommStatus, COMM_OK);
    EXPECT_EQ(Dev(1).ErrorCount, 0);

    EXPECT_EQ(rig.StopAgent(), 0);
}
