// The device link's view of the shared-memory block: the polled record Dev_RRQ_i, the device
// records and the request slot SM_RQ, with the polling engine behind the reset. The agent
// installs it when it opens the local port.
#pragma once

#include "agent/link/device_link_host.h"
#include "common/block/shared_memory_block.h"

class BlockLinkHost final : public DeviceLinkHost {
  public:
    // Copies the records' names and type codes, which may fill their fields without a
    // terminator; the communication start has written them before the port opens.
    void TakeTexts();

    int PolledDevice() const override;
    LINK_RECORD Record(int index) const override;
    bool RawRequestOutstanding() const override;
    BYTE RawRequestType() const override;
    BYTE RawRequestFirstByte() const override;
    void MarkDataValid(int index) override;
    bool TakeRecordGuard(int index) override;
    void ReleaseRecordGuard(int index) override;
    void SetCommText(int index, const char* text) override;
    void ResetPollState() override;

  private:
    char names[SM_DEV_COUNT][sizeof(SM_DEV::Name) + 1] = {};
    char types[SM_DEV_COUNT][sizeof(SM_DEV::PRTK) + 1] = {};
};

// Installs the block's host, counts the configured serial and modem devices, opens the local
// port and gives the command waits the communication tick. True when the link is usable;
// SerialLinkError keeps the result.
bool StartDeviceLink();
// Closes the local port and removes the host and the tick.
void StopDeviceLink();
