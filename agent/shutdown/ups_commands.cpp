/*
 * Turns a UPS-off or a command for a device index into a UDP payload or into frames for the shared
 * block's request slot, depending on the device's Connection. CorvaneUPSOFF and UPSCommand look
 * the device up, refuse a missing or CONN_TCPIP2 one, then go through SendRemote or SendLocal. An
 * SNMP request enters through ProcessSnmpCommand and ends in CorvaneUPSOFF too. The hooks are
 * shared between threads, so they are copied under HooksLock and called after its release.
 */
#include "agent/shutdown/ups_commands.h"

#include "agent/agent_threads.h"
#include "agent/link/device_frames.h"
#include "common/block/frame_checksum.h"
#include "common/block/shared_memory.h"
#include "common/block/ups_command_frames.h"
#include "common/comm_trace.h"
#include "common/config/connection_kinds.h"
#include "common/config/device_type.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"
#include "common/protocol/udp_records.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
std::mutex HooksLock;
UPS_COMMAND_HOOKS Hooks;

// Returns a copy so that a hook runs with HooksLock released: a hook that itself sets a hook would
// otherwise deadlock on this non-recursive mutex.
UPS_COMMAND_HOOKS CurrentHooks() {
    std::lock_guard guard(HooksLock);
    return Hooks;
}
} // namespace

// Replaces both hooks at once: a member left empty in the argument clears what SetCommTick or
// SetSendRemote had set.
void SetUpsCommandHooks(const UPS_COMMAND_HOOKS& hooks) {
    std::lock_guard guard(HooksLock);
    Hooks = hooks;
}

void SetCommTick(std::function<void()> tick) {
    std::lock_guard guard(HooksLock);
    Hooks.CommTick = std::move(tick);
}

void SetSendRemote(decltype(UPS_COMMAND_HOOKS::SendRemote) send) {
    std::lock_guard guard(HooksLock);
    Hooks.SendRemote = std::move(send);
}

// A copy runs, so a hook replaced meanwhile stays whole until this call ends.
void RunCommTick() {
    if (std::function<void()> tick = CurrentHooks().CommTick) tick();
}
namespace {

constexpr BYTE SNMP_UPS_OFF = 1;

SM_DEV* Device(WORD index) {
    return index < SM_DEV_COUNT && SMHeader ? SMDevices[index] : nullptr;
}

bool IsRemote(const SM_DEV& dev) {
    return dev.Connection == CONN_TCPIP || dev.Connection == CONN_TCPIP4;
}

int SendRemote(WORD type, WORD index, const void* payload, std::size_t length) {
    const auto send = CurrentHooks().SendRemote;
    if (!send) {
        DebugPrintf("\n\rUPS command: no UDP client for device %u, nothing sent", unsigned(index));
        return UPSCMD_REFUSED;
    }
    if (send(type, index, payload, length) != 0) {
        DebugPrintf("\n\rUPS command: request to the agent of device %u not sent", unsigned(index));
        return UPSCMD_FAILED;
    }
    // SMHeader needs no test here, since both callers hold a device from CommandDevice, which
    // finds none without a header. A failed send leaves RQStatus as it was.
    WriteFlag(SMHeader->RemoteRQ.RQStatus, 0);
    return UPSCMD_DONE;
}

int SendLocal(WORD index, BYTE type, const std::vector<COMMAND_FRAME>& frames) {
    switch (SendRequestFrames(*SMHeader, index, type, frames, RunCommTick, KeepThreadAlive)) {
    case REQUEST_RESULT::Answered:
        return UPSCMD_DONE;
    case REQUEST_RESULT::SlotBusy:
        DebugPrintf("\n\rUPS command: request slot busy, nothing sent to device %u",
                    unsigned(index));
        return UPSCMD_FAILED;
    case REQUEST_RESULT::NoAnswer:
        DebugPrintf("\n\rUPS command: no answer from device %u", unsigned(index));
        return UPSCMD_FAILED;
    }
    return UPSCMD_FAILED;
}

SM_DEV* CommandDevice(WORD index) {
    SM_DEV* dev = Device(index);
    if (!dev) DebugPrintf("\n\rUPS command: no device %u", unsigned(index));
    return dev;
}

// A format with a single %u leaves b unused, which printf permits; text beyond 127 characters is
// cut.
void SnmpTrace(const char* format, unsigned a, unsigned b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    CommTrace(text);
}

void RunSnmpCommand(const SM_SNMP_CMD& command) {
    const WORD device = command.SnmpDevice;
    if (device >= SM_DEV_COUNT) {
        if (Debug.NetLevel > 1) SnmpTrace(" SNMP UPS SHUTDOWN : bad device number %u \n", device);
        return;
    }
    if (Debug.NetLevel > 1)
        SnmpTrace(" SNMP UPS SHUTDOWN DELAY: %u sec     REBOOT:  %u min \n\r", command.SnmpDelay,
                  command.SnmpReboot);
    // Tested after the trace, so that an ignored command still shows its delay and reboot values
    // at NetLevel 2 and above.
    if (INI.System.IgnoreRemoteUPSCommands) {
        CommTrace(" !!! SNMP Ignored remote UPS command !!! \n\r");
        return;
    }
    CorvaneUPSOFF(device, command.SnmpDelay, command.SnmpReboot);
}

std::atomic<bool> SnmpCommandRunning{false};

} // namespace

int CorvaneUPSOFF(WORD index, WORD delay, WORD reboot) {
    // Both ends of the WORD range are refused before the trace and the lookup, so CorvaneUPSOFF(0,
    // 0, 5) returns UPSCMD_REFUSED without a debug line.
    if (delay == 0 || delay == 0xFFFF) return UPSCMD_REFUSED;
    DebugPrintf("\n\rCorvaneUPSOFF(index=%u,delay=%u,reboot=%u)", unsigned(index), unsigned(delay),
                unsigned(reboot));
    SM_DEV* dev = CommandDevice(index);
    if (!dev || dev->Connection == CONN_TCPIP2) return UPSCMD_REFUSED;
    // Applied before the road is chosen, so the UDP payload and the local frames carry the same
    // reboot value.
    reboot = RestartRule(*dev, reboot);
    if (IsRemote(*dev)) {
        UDP_SHUTDOWN payload;
        payload.Delay = delay;
        payload.Reboot = reboot;
        return SendRemote(SET_UPSSHUTDOWN, index, &payload, sizeof payload);
    }
    std::vector<COMMAND_FRAME> frames = UpsOffFrames(dev->DeviceType, dev->Address, delay, reboot,
                                                     FrameAssembler.ChecksumMode[index]);
    if (frames.empty()) return UPSCMD_DONE;
    return SendLocal(index, CommandFrameType(dev->DeviceType), frames);
}

// Unlike CorvaneUPSOFF, this accepts any delay, 0 included, and applies no RestartRule.
int UPSCommand(WORD index, WORD command, WORD delay) {
    SM_DEV* dev = CommandDevice(index);
    if (!dev || dev->Connection == CONN_TCPIP2) return UPSCMD_REFUSED;
    if (IsRemote(*dev)) {
        UDP_COMMAND payload;
        payload.Command = command;
        payload.Delay = delay;
        return SendRemote(SET_UPSCOMMAND, index, &payload, sizeof payload);
    }
    COMMAND_FRAME frame =
        UpsCommandFrame(dev->DeviceType, dev->Address, command, FrameAssembler.ChecksumMode[index]);
    if (frame.empty()) return UPSCMD_DONE;
    return SendLocal(index, CommandFrameType(dev->DeviceType), {frame});
}

BYTE WaitRequestDone() {
    if (!SMHeader) return RQSTATUS_TIMEOUT;
    return WaitRequestDone(*SMHeader, RunCommTick, KeepThreadAlive);
}

int ProcessSnmpCommand() {
    // exchange returns the previous value: of two simultaneous calls one gets false and goes on,
    // the other leaves without touching the slot or the flag.
    if (SnmpCommandRunning.exchange(true)) return 1;
    if (SMHeader) {
        SM_SNMP_CMD& slot = SMHeader->SNMP;
        const BYTE command = ReadFlag(slot.SnmpCommand);
        if (command == SNMP_UPS_OFF) RunSnmpCommand(slot);
        // Cleared after the run, so the slot reads as occupied until the UPS-off has ended. A code
        // other than SNMP_UPS_OFF is cleared without being executed.
        if (command != 0) WriteFlag(slot.SnmpCommand, 0);
    }
    SnmpCommandRunning = false;
    return 0;
}
