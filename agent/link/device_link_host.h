// What the device link (ports, frame assembler, dispatch) reads and writes outside itself:
// the polled record and the request slot of the shared-memory block, and the polling
// engine's reset. The polling engine installs the agent's implementation before the port
// opens; until then no record is configured and nothing is polled.
#pragma once

#include "common/config/ini_structure.h"

// The fields of one device record that the link uses.
struct LINK_RECORD {
    bool Configured = false; // its Name is not empty
    BYTE Address = 0;
    BYTE DeviceType = 255;
    BYTE Connection = 0;
    BYTE ComIndex = 0;
    BYTE FrameVariant = 0;
    const char* Name = "";
    const char* PRTK = "";
};

class DeviceLinkHost {
  public:
    virtual ~DeviceLinkHost() = default;
    // Dev_RRQ_i: the record being polled; 32 or more when none.
    virtual int PolledDevice() const = 0;
    virtual LINK_RECORD Record(int index) const = 0;
    // A raw request of the request slot has been sent and is not finished (RQStatus 254).
    virtual bool RawRequestOutstanding() const = 0;
    // RQType and the first byte of RQData of that request.
    virtual BYTE RawRequestType() const = 0;
    virtual BYTE RawRequestFirstByte() const = 0;
    // DataValid = 1.
    virtual void MarkDataValid(int index) = 0;
    // Sets RecordGuard; false (and nothing changed) when it was already set.
    virtual bool TakeRecordGuard(int index) = 0;
    virtual void ReleaseRecordGuard(int index) = 0;
    virtual void SetCommText(int index, const char* text) = 0;
    // The polling engine's ResetPollState.
    virtual void ResetPollState() = 0;
};

// Installs the host (nullptr restores the empty one).
void SetDeviceLinkHost(DeviceLinkHost* host);
DeviceLinkHost& LinkHost();
