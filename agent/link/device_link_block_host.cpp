/*
 * Lets the ports and the frame assembler work on the shared-memory block through the
 * DeviceLinkHost interface. StartDeviceLink copies the texts, installs the host and only then
 * opens the port, because received bytes are handled through LinkHost. StopDeviceLink closes the
 * port before it takes the host away. Lookups tolerate an absent header or record and return
 * neutral values.
 */
#include "agent/link/device_link_block_host.h"

#include "agent/link/device_ports.h"
#include "agent/link/polling.h"
#include "agent/shutdown/ups_commands.h"
#include "common/block/shared_memory.h"
#include "common/config/connection_kinds.h"

#include <cstring>

namespace {

BlockLinkHost BlockHost;

SM_DEV* Device(int index) {
    return index >= 0 && index < SM_DEV_COUNT ? SMDevices[index] : nullptr;
}

template <size_t N, size_t M> void CopyTerminated(char (&to)[N], const char (&from)[M]) {
    // The target must have room for one byte more than the source, which may fill its field
    // completely.
    static_assert(N > M);
    std::memcpy(to, from, M);
    to[M] = '\0';
}

} // namespace

void BlockLinkHost::TakeTexts() {
    for (int i = 0; i < SM_DEV_COUNT; ++i) {
        const SM_DEV* dev = Device(i);
        if (!dev) continue;
        CopyTerminated(names[i], dev->Name);
        CopyTerminated(types[i], dev->PRTK);
    }
}

int BlockLinkHost::PolledDevice() const {
    // MAX_UPS is one past the last valid index, so callers' range checks read it as no device.
    return SMHeader ? SMHeader->Dev_RRQ_i : MAX_UPS;
}

// Numbers are read live from the block, but Name and PRTK point to this object's copies and show
// the texts of the last TakeTexts.
LINK_RECORD BlockLinkHost::Record(int index) const {
    const SM_DEV* dev = Device(index);
    if (!dev) return {};
    return {dev->Name[0] != '\0', dev->Address,      dev->DeviceType, dev->Connection,
            dev->ComIndex,        dev->FrameVariant, names[index],    types[index]};
}

bool BlockLinkHost::RawRequestOutstanding() const {
    return SMHeader && ReadFlag(SMHeader->RQ.RQStatus) == RQSTATUS_SENT;
}

BYTE BlockLinkHost::RawRequestType() const {
    return SMHeader ? SMHeader->RQ.RQType : 255;
}

BYTE BlockLinkHost::RawRequestFirstByte() const {
    return SMHeader ? SMHeader->RQ.RQData[0] : 0;
}

void BlockLinkHost::MarkDataValid(int index) {
    if (SM_DEV* dev = Device(index)) dev->DataValid = 1;
}

// A single atomic step from 0 to 1, so of two threads trying at once only one gets true. The
// winner must call ReleaseRecordGuard.
bool BlockLinkHost::TakeRecordGuard(int index) {
    SM_DEV* dev = Device(index);
    BYTE clear = 0;
    return dev && __atomic_compare_exchange_n(&dev->RecordGuard, &clear, 1, false, __ATOMIC_ACQ_REL,
                                              __ATOMIC_ACQUIRE);
}

void BlockLinkHost::ReleaseRecordGuard(int index) {
    if (SM_DEV* dev = Device(index)) WriteFlag(dev->RecordGuard, 0);
}

void BlockLinkHost::SetCommText(int index, const char* text) {
    SM_DEV* dev = Device(index);
    if (!dev) return;
    std::memset(dev->CommText, 0, sizeof dev->CommText);
    std::memcpy(dev->CommText, text, strnlen(text, sizeof dev->CommText - 1));
}

// The leading :: selects the polling engine's function; without it the method would call itself
// endlessly.
void BlockLinkHost::ResetPollState() {
    ::ResetPollState();
}

bool StartDeviceLink() {
    BlockHost.TakeTexts();
    SetDeviceLinkHost(&BlockHost);
    int serial = 0;
    for (const SM_DEV* dev : SMDevices)
        if (dev && dev->Name[0] && dev->Connection <= CONN_MODEM) ++serial;
    DeviceLink.SerialDeviceCount = serial;
    DeviceLink.SerialLinkError = OpenCommPort();
    // Commands waiting for their answer keep USB bytes coming in.
    SetCommTick(CommTick);
    return DeviceLink.SerialLinkError == 0;
}

void StopDeviceLink() {
    SetCommTick(nullptr);
    CloseCommPort();
    SetDeviceLinkHost(nullptr);
}
