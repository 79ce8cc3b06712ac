// A device link host over plain arrays, standing for the shared-memory block and the polling
// engine in the link's tests.
#pragma once

#include "agent/link/device_frames.h"
#include "agent/link/device_link_host.h"

#include <cstring>
#include <string>

// Lets a test set what the link will ask for in plain public fields and read back what the link
// did. The queries return Polled, Records and the Raw fields as they stand, while the other calls
// leave their trace in DataValid, Guard, CommText and Resets. The frame assembler lives outside
// the host, so a new host does not clear it and ResetFrameAssemblerForTest has to.
class FakeLinkHost final : public DeviceLinkHost {
  public:
    int Polled = MAX_UPS;
    LINK_RECORD Records[MAX_UPS];
    bool Raw = false;
    BYTE RawType = 255;
    BYTE RawFirst = 0;
    int DataValid[MAX_UPS] = {};
    bool Guard[MAX_UPS] = {};
    std::string CommText[MAX_UPS];
    int Resets = 0;

    int PolledDevice() const override { return Polled; }
    LINK_RECORD Record(int index) const override { return Records[index]; }
    bool RawRequestOutstanding() const override { return Raw; }
    BYTE RawRequestType() const override { return RawType; }
    BYTE RawRequestFirstByte() const override { return RawFirst; }
    void MarkDataValid(int index) override { DataValid[index] = 1; }
    // A plain flag, not a lock that waits: a second take of the same index fails at once until the
    // release. A test can set Guard[index] itself to play another holder.
    bool TakeRecordGuard(int index) override {
        if (Guard[index]) return false;
        Guard[index] = true;
        return true;
    }
    void ReleaseRecordGuard(int index) override { Guard[index] = false; }
    void SetCommText(int index, const char* text) override { CommText[index] = text; }
    void ResetPollState() override { ++Resets; }
};

// Works field by field, so a field added to the assembler must be added here too, or its value
// carries over from one test into the next.
inline void ResetFrameAssemblerForTest() {
    auto& a = FrameAssembler;
    std::memset(a.LastBytes, 0, sizeof a.LastBytes);
    std::memset(a.AnswerBuffer, 0, sizeof a.AnswerBuffer);
    a.AwaitedFamily = NO_FAMILY;
    a.SentFamily = NO_FAMILY;
    a.SentKind = 0;
    a.AssembledLength = 0;
    a.ExpectedLength = 0;
    a.Assembling = false;
    a.AnswerHeld = false;
    a.Awaiting = false;
    a.NakSeen = false;
    a.BadChecksum = false;
    for (auto& mode : a.ChecksumMode) mode = 0;
}
