/*
 * Keeps the one host pointer that the device link works through, with a do-nothing host in its
 * place when none is installed, so callers of LinkHost need no null check.
 */
#include "agent/link/device_link_host.h"

namespace {

// Before the polling engine installs its host: no record, no request.
class EmptyHost final : public DeviceLinkHost {
  public:
    // Out of range on purpose: AssembleByte drops bytes on this value.
    int PolledDevice() const override { return MAX_UPS; }
    LINK_RECORD Record(int) const override { return {}; }
    bool RawRequestOutstanding() const override { return false; }
    BYTE RawRequestType() const override { return 255; }
    BYTE RawRequestFirstByte() const override { return 0; }
    void MarkDataValid(int) override {}
    bool TakeRecordGuard(int) override { return false; }
    void ReleaseRecordGuard(int) override {}
    void SetCommText(int, const char*) override {}
    void ResetPollState() override {}
};

EmptyHost Empty;
DeviceLinkHost* Current = &Empty;

} // namespace

void SetDeviceLinkHost(DeviceLinkHost* host) {
    // The host is borrowed, not owned, and must outlive its installation.
    Current = host ? host : &Empty;
}

DeviceLinkHost& LinkHost() {
    return *Current;
}
