/*
 * Prepares the shared device records from the configuration and opens the links to the devices,
 * and shuts both down again. StartCommunication fills one record per configured device and counts
 * the connection kinds; OpenLinks then uses the counts to decide which links are needed. A link
 * that fails does not stop the start: its devices are marked with an error and the others go on.
 * CommunicationStarted is false for the whole of this and becomes true at the very end.
 */
#include "agent/link/communication_start.h"

#include "agent/agent_threads.h"
#include "agent/events/event_recorder.h"
#include "agent/events/event_tables.h"
#include "agent/link/decoder_hookup.h"
#include "agent/link/device_link_block_host.h"
#include "agent/link/polling.h"
#include "agent/network/network_cycle.h"
#include "common/agent_utils.h"
#include "common/block/shared_memory.h"
#include "common/config/connection_kinds.h"
#include "common/config/device_type.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"
#include "common/language_texts.h"
#include "common/messages/gsm_modem.h"
#include "common/os_version.h"
#include "common/os_version_text.h"
#include "common/protocol/udp_protocol.h"
#include "common/system_info.h"

#include <algorithm>
#include <cstring>

namespace {

// The local port: the serial line or the USB library, with its reader thread.
bool OpenLocalPort() {
    return StartDeviceLink();
}
void CloseLocalPort() {
    StopDeviceLink();
}

// Filled by FillRecord and read by OpenLinks. Devices of other kinds, such as SNMP, are in neither
// count.
struct DEVICE_COUNTS {
    int serial = 0; // serial line and modem
    int tcpip = 0;  // served by other agents
};

bool IsSerial(BYTE connection) {
    return connection == CONN_SERIAL || connection == CONN_MODEM;
}
// A range test, so it holds only while the TCP/IP kinds are numbered without another kind between
// them.
bool IsTcpip(BYTE connection) {
    return connection >= CONN_TCPIP && connection <= CONN_TCPIP4;
}

// Copies a configuration text into a record field: cut to the field, zero-filled after it
// (so a text as long as the field has no terminator, as the readers expect).
template <size_t N, size_t M> void CopyField(char (&field)[N], const char (&text)[M]) {
    size_t length = strnlen(text, M);
    if (length > N) length = N;
    std::memset(field, 0, N);
    std::memcpy(field, text, length);
}

// The seventh character of the type text selects the speed: '4' there gives 4800. A shorter text
// or another character gives 9600, and the length test keeps the index inside the text.
WORD BaudRateOf(const char* prtk) {
    if (strnlen(prtk, 20) < 7) return 9600;
    switch (prtk[6]) {
    case '1':
        return 1200;
    case '2':
        return 2400;
    case '4':
        return 4800;
    default:
        return 9600;
    }
}

// The port settings are those of the last device on the local line.
void SetSerialPort(const INI_UPS& ups, WORD baudRate) {
    CopyField(INI.Serial.Device, ups.Port);
    INI.Serial.Baudrate = baudRate;
    INI.Serial.Bits = 8;
    INI.Serial.Stop = 0;
    INI.Serial.Parity = 0;
    // The rate is corrected in the shared configuration, not per device. A rate of 2 is kept for a
    // serial device, but a modem raises it to 3, and it stays 3 for serial devices handled
    // afterwards.
    BYTE& rate = INI.Serial.CheckRate;
    if (ups.Connection == CONN_SERIAL && (rate < 1 || rate > 99)) rate = 1;
    if (ups.Connection == CONN_MODEM && (rate < 3 || rate > 99)) rate = 3;
}

// In UPSShutdownDelay and UPSReboot, -1 means switched off, which keeps a configured delay of 0
// distinct. For BatteryLife a delay of 10 gives 600 seconds, and from 1093 on the result is held
// at 65535.
void SetShutdownFields(const INI_UPS& ups, SM_DEV& dev) {
    UPS_SHUT_STATUS& shut = dev.UPSShutStatus;
    // 16 bits of seconds: a longer delay is the longest the field holds, not a wrapped one.
    shut.BatteryLife = static_cast<std::int16_t>(std::min(ups.SystemShutdownDelay * 60, 0xFFFF));
    shut.ShutdownBattTime = static_cast<std::int16_t>(ups.SystemShutdownLead);
    shut.RTGConnTime = ups.RTGConnTime;
    shut.RTGTimeout = ups.RTGTimeout;
    dev.Reserved1075 = 0;
    shut.ShutType = (ups.SystemShutDelayAllow ? SHUTTYPE_DELAY_ALLOW : 0) |
                    (ups.SystemShutLeadAllow ? SHUTTYPE_LEAD_ALLOW : 0);
    shut.ShutdownTime = -1;
    dev.UPSShutdownDelay = ups.UPSShutdown ? static_cast<std::int16_t>(ups.UPSShutdownDelay) : -1;
    dev.UPSReboot = ups.UPSReboot ? 1 : -1;
    dev.LastCommTime = AgentTime;
}

// The precision in %.20s is needed: CopyField leaves no terminator when a text fills its field,
// and a plain %s would read on into the next one.
void TraceDevice(const SM_DEV& dev) {
    DebugPrintf("Device type: %u   ", dev.DeviceType);
    switch (dev.Connection) {
    case CONN_SERIAL:
        DebugPrintf("Connection: %s   ", "Serial");
        break;
    case CONN_MODEM:
        DebugPrintf("Connection: %s   ", "Modem ");
        break;
    case CONN_SNMP:
        DebugPrintf("Connection: %s (%.20s)  ", "SNMP  ", dev.IPAddress);
        break;
    case CONN_TCPIP:
    case CONN_TCPIP2:
    case CONN_TCPIP4:
        DebugPrintf("Connection: %s (%.20s)  ", "TCPIP ", dev.IPAddress);
        break;
    default:
        DebugPrintf("Connection: %s   ", "?     ");
        break;
    }
    DebugPrintf("Name: %.20s  PRTK: %.20s\n\r", dev.Name, dev.PRTK);
}

// The order matters: the type text must be in place before the device type is derived from it, and
// the connection before the serial settings and the counts. BuildEventTables comes last, when the
// record is complete.
void FillRecord(int index, const INI_UPS& ups, SM_DEV& dev, DEVICE_COUNTS& counts) {
    CopyField(dev.Name, ups.Name);
    CopyField(dev.IPAddress, ups.IPAddress);
    CopyField(dev.PRTK, ups.Type);
    CopyField(dev.Serial, ups.Serial);
    dev.Connection = static_cast<BYTE>(ups.Connection);
    dev.Device = ups.Device;
    dev.Password = ups.Password;
    dev.Address = ups.Address;
    dev.FrameVariant = 0;
    dev.ComIndex = 0;
    // One byte longer than the field and zeroed, so the type text is terminated even when it fills
    // the field.
    char prtk[sizeof dev.PRTK + 1] = {};
    std::memcpy(prtk, dev.PRTK, sizeof dev.PRTK);
    dev.DeviceType = GetDeviceType(prtk);
    BYTE* bytes = reinterpret_cast<BYTE*>(&dev);
    bytes[564] = 1;
    if (dev.DeviceType == DEVTYPE_KAVOR || dev.DeviceType == DEVTYPE_CBX) bytes[416] = 8;
    if (IsSerial(dev.Connection)) SetSerialPort(ups, BaudRateOf(prtk));
    // Only ever set here, so one device with system shutdown is enough; StartCommunication clears
    // it before the loop.
    if (ups.SystemShutdown) SMHeader->SystemShutdownSet = 1;
    SetShutdownFields(ups, dev);
    TraceDevice(dev);
    if (IsSerial(dev.Connection)) ++counts.serial;
    if (IsTcpip(dev.Connection)) ++counts.tcpip;
    for (SENSOR_DATA& sensor : dev.SensorData) sensor.State = SENSOR_ABSENT;
    BuildEventTables(index);
}

// Devices whose link could not be opened show the general error.
void MarkLinkFailed(bool (*kind)(BYTE)) {
    for (SM_DEV* dev : SMDevices) {
        if (!dev || !dev->Name[0] || !kind(dev->Connection)) continue;
        dev->CommStatus = COMM_GENERAL_ERROR;
        CopyField(dev->CommText, "! General error !");
        // Clearing first and copying at most one byte less than the field keeps the text
        // terminated, and no rest of a longer old text remains.
        std::memset(dev->CurrentStateText, 0, sizeof dev->CurrentStateText);
        std::memcpy(dev->CurrentStateText, StatusTexts[11],
                    strnlen(StatusTexts[11], sizeof dev->CurrentStateText - 1));
        dev->Status = dev->CommStatus;
        std::memcpy(dev->StateText, dev->CurrentStateText, sizeof dev->StateText);
        std::memcpy(dev->StatusText, dev->CommText, sizeof dev->StatusText);
        UpdateDeviceStatusWord(*dev);
    }
}

// The local port is opened only if a serial or modem device exists, but the UDP ports are opened
// in every case. The client port stays 0 without TCP/IP devices, and that is no error.
void OpenLinks(const DEVICE_COUNTS& counts) {
    if (counts.serial > 0 && !OpenLocalPort()) {
        LogEvent(Text(25), AGENT_EVENT_CODE, false);
        MarkLinkFailed(IsSerial);
    }
    SMHeader->UdpPassivePort = INI.Network.Port;
    SMHeader->UdpActivePort = counts.tcpip > 0 ? UDP_ClientPort(INI.Network.Port) : 0;
    // A Port of 65534 or 65535 leaves no client port: the remote devices cannot be asked.
    const bool noClientPort = counts.tcpip > 0 && SMHeader->UdpActivePort == 0;
    // UDP_OpenPorts stands on the left of the || so that it runs even when there is no client
    // port.
    NetworkLinkFailed = UDP_OpenPorts() != 0 || noClientPort;
    if (NetworkLinkFailed) {
        DebugPrint("\n\rTCP/IP error: Maybe different Warden running on machine! ");
        LogEvent(Text(26), AGENT_EVENT_CODE, false);
        MarkLinkFailed(IsTcpip);
    }
}

} // namespace

// Needs a record behind each of the MAX_UPS pointers, since the loop uses them without a test, and
// the configuration must already be loaded.
void StartCommunication() {
    DebugPrintf("Detected system: %s\n\r", OSVersionName(GetOSVersion()));
    PrintSystemInfo();
    CommunicationStarted = false;
    DEVICE_COUNTS counts;
    SMHeader->Countdown = COUNTDOWN_NONE;
    SMHeader->SystemShutdownSet = 0;
    SMHeader->EventLog = INI.System.EventLog;
    SMHeader->CheckRate = INI.Network.CheckRate;
    if (!INI.System.EnabledGroups) {
        INI.System.DeviceActions = 0;
        INI.System.DisableShutdownForSingleUPS = 0;
    }
    for (int i = 0; i < MAX_UPS; ++i) {
        SM_DEV& dev = *SMDevices[i];
        // An unused slot only loses its name; the empty name is what marks it as unused for
        // MarkLinkFailed.
        if (INI.UPS[i].Name[0])
            FillRecord(i, INI.UPS[i], dev, counts);
        else
            std::memset(dev.Name, 0, sizeof dev.Name);
    }
    // The decoders have to be in place before the links open, because the reader thread may
    // deliver an answer as soon as the port is running.
    InstallDecoders();
    OpenLinks(counts);
    if (Debug.Console) WaitSeconds(1);
    CommunicationStarted = true;
}

// Marks the data invalid first, then undoes the start: the local port stops before the decoders
// are removed, so its reader does not run without them.
void CloseComm() {
    for (SM_DEV* dev : SMDevices)
        if (dev) dev->DataValid = 0;
    CloseLocalPort();
    RemoveDecoders();
    UDP_ClosePorts();
    GSM_Close();
}
