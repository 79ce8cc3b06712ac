/*
 * Carries bytes between the agent and its one local port, a serial line or a USB library bound at
 * run time, with the link's state kept in DeviceLink. OpenCommPort picks the route; the serial one
 * configures the line and ends by starting the reader thread, which passes input to AssembleByte.
 * On a hang-up that thread only sets LineFailed and ends, and ReopenFailedLine, called from the
 * serial job, closes the line and retries. Sends and drains hold PortMutex, so the descriptor
 * cannot be closed under them. In USB mode Port stays -1 and CommTick collects the answers
 * instead.
 */
#include "agent/link/device_ports.h"

#include "agent/events/event_recorder.h"
#include "agent/link/device_frames.h"
#include "agent/link/device_link_host.h"
#include "common/comm_trace.h"
#include "common/config/connection_kinds.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "common/text_format.h"
#include "platform/serial_port.h"
#include "platform/shared_library.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <system_error>

DEVICE_LINK DeviceLink;

namespace {

// Given to SerialWrite for each single byte, so a slow line may hold a long frame, and with it
// PortMutex, for many times this.
constexpr int WRITE_TIMEOUT_MS = 1000;
constexpr int READ_WAIT_MS = 100;
// One drain makes a single read of at most this size; input beyond it stays waiting.
constexpr int DRAIN_MAX = 1024;
// A USB serial adapter that was pulled takes a moment to come back under its name.
constexpr std::uint32_t LINE_REOPEN_SECONDS = 3;

// Keeps a send or a drain from using the line while it is being closed.
std::mutex PortMutex;
// Calls into the library hold it shared; binding and unloading hold it alone, so an entry
// point is never called while the library goes (the communication tick runs on other threads).
std::shared_mutex UsbBindingMutex;

void TraceAt5(const char* text) {
    if (Debug.Level >= 5) DebugPrint(text);
}

// The caller must hold PortMutex. The mutex is not recursive, which is why SendFrame calls this
// and not DrainCommInput, which would lock it a second time.
void DrainLocked() {
    int fd = DeviceLink.Port;
    if (fd < 0) return;
    SerialDrainOutput(fd);
    BYTE scratch[DRAIN_MAX];
    SerialRead(fd, scratch, sizeof scratch);
}

const char* UsbErrorText(int code) {
    switch (code) {
    case USB_LIBRARY_NOT_LOADED:
        return " - Portlink.DLL not found or cannot to load] ! \n ";
    case USB_LIBRARY_BAD:
        return " - Portlink.DLL is bad] ! \n ";
    case 91:
        return " - USB port not found or cannot to open] ! \n ";
    case 98:
        return " - USB adapter is not connected] ! \n ";
    default:
        return "] ! \n ";
    }
}

// USB route of OpenCommPort: 0 when the library is bound (the adapter may still be absent).
int OpenUsbPort() {
    DeviceLink.PortNumber = 1;
    int code = LoadUsbLibrary();
    if (code == 0) {
        // Set before UsbInit and kept when that fails, so an adapter missing at start leaves the
        // agent in USB mode.
        DeviceLink.UsbMode = 1;
        std::string logPath = DataFolder() + "debug" + ".log";
        code = UsbInit(Debug.Console, Debug.Log, logPath.c_str());
    }
    // Must come before the reset, since the poll engine derives its answer time-out from
    // CheckRate.
    if (INI.Serial.CheckRate == 0) INI.Serial.CheckRate = 1;
    LinkHost().ResetPollState();
    if (code != 0) {
        DebugPrintf("\n Cannot open USB communication [Error: %u", static_cast<unsigned>(code));
        DebugPrint(UsbErrorText(code));
        DeviceLink.UsbOpened = 0;
    } else {
        DeviceLink.UsbOpened = 1;
    }
    // The result follows the binding and not code: when UsbInit returns 98 the error is printed
    // and the result is still 0, but with USB_LIBRARY_NOT_LOADED UsbMode was never set and the
    // result is 1.
    return DeviceLink.UsbMode ? 0 : 1;
}

int OpenSerialPort(const char* device) {
    DeviceLink.PortNumber = 1;
    int fd = SerialOpen(SerialDevicePath(device).c_str());
    if (fd < 0) {
        DebugPrintf("\n Cannot open port %s !\n", device);
        return 1;
    }
    // Published before the setup, because SetupCommPort and the reader thread take the descriptor
    // from DeviceLink.Port.
    DeviceLink.Port = fd;
    if (SetupCommPort() == 1) {
        // Port goes back to -1 before the close and under the lock, so no sender can pick up a
        // descriptor that is already closed.
        std::lock_guard lock(PortMutex);
        DeviceLink.Port = -1;
        SerialClose(fd);
        return 1;
    }
    return 0;
}

void ListPortDevices() {
    auto& host = LinkHost();
    DebugPrint(" Devices using this port: \n");
    for (int i = 0; i < MAX_UPS; ++i) {
        LINK_RECORD r = host.Record(i);
        bool local = r.Connection == CONN_SERIAL || r.Connection == CONN_MODEM;
        if (!r.Configured || !local || r.ComIndex + 1 != DeviceLink.PortNumber) continue;
        DebugPrintf("  %03u  Type:%-12s  Addr:%02X  Name:%-20s  \n", static_cast<unsigned>(i),
                    r.PRTK, r.Address, r.Name);
        host.SetCommText(i, "Connecting ...");
    }
}

int SendUsbFrame(const BYTE* bytes, int length) {
    if (length > USB_FRAME_MAX) {
        DebugPrintf("\n USB frame of %d bytes not sent (at most %d) !\n", length, USB_FRAME_MAX);
        return 1;
    }
    BYTE buffer[USB_FRAME_MAX + 1] = {};
    for (int i = 0; i < length; ++i) {
        buffer[i] = bytes[i];
        TraceByte(bytes[i], TRACE_SENT);
    }
    TraceAt5(" OutS1- ");
    int sent = UsbSend(buffer, length);
    TraceAt5(" -OutS2 ");
    // CommTick reads the library only while UsbRequestPending is set; without this step the answer
    // would never be collected. UsbIsOpened also refreshes UsbOpened on the way.
    if (UsbIsOpened() > 0) {
        DeviceLink.UsbRequestPending = 1;
        UsbSetRequest(1);
    }
    TraceAt5(" -OutE ");
    // Nothing or only part of the frame went out (no adapter, a failed write).
    return sent == 0 ? 0 : 1;
}

// The configured settings on the open line; false (traced) when the line refuses them.
bool ConfigureLine(int fd) {
    // Works on the descriptor it is given, as ReopenLine configures a line before publishing it.
    // On refusal the descriptor stays open, and closing it is left to the caller's side.
    auto& serial = INI.Serial;
    SERIAL_SETTINGS settings{serial.Baudrate, serial.Bits, serial.Stop, serial.Parity};
    if (!SerialConfigure(fd, settings)) {
        DebugPrintf("\n Cannot set port parameters [%u/%u/%u/%u] !\n", serial.Baudrate, serial.Bits,
                    serial.Stop, serial.Parity);
        return false;
    }
    SerialPurge(fd);
    return true;
}

// 0, or 4 when the thread cannot start.
int StartSerialReadThread() {
    // An earlier reader has to be joined first: assigning to a std::thread that is still joinable
    // ends the program. The stop also leaves ReaderStop set, so it must be cleared before the new
    // thread looks at it.
    StopSerialReadThread();
    DeviceLink.ReaderStop = false;
    DeviceLink.ReaderWake = SerialWakeOpen();
    try {
        DeviceLink.Reader = std::thread(SerialReadThread);
    } catch (const std::system_error&) {
        return 4;
    }
    return 0;
}

// The reader is joined before the descriptor is closed, since it may be waiting on it; a closed
// number could be given out again to another file.
void CloseLine() {
    StopSerialReadThread();
    std::lock_guard lock(PortMutex);
    SerialClose(DeviceLink.Port.exchange(-1));
}

void ReportOutage() {
    std::string text = FormatText("Local port %s failed, it is opened again every %u s",
                                  INI.Serial.Device, static_cast<unsigned>(LINE_REOPEN_SECONDS));
    DebugPrintf("\n %s !\n", text.c_str());
    LogEvent(text.c_str(), AGENT_EVENT_CODE, false);
}

// Repeats the line part of SetupCommPort but neither lists the devices nor resets the poll state,
// so polling goes on where it stood. Until Port is set, senders find -1 and fail.
bool ReopenLine() {
    int fd = SerialOpen(SerialDevicePath(INI.Serial.Device).c_str());
    if (fd < 0) return false;
    if (!ConfigureLine(fd)) {
        SerialClose(fd);
        return false;
    }
    SerialRaiseModemLines(fd);
    DeviceLink.LineFailed = false; // before the reader, which may find it failed again
    DeviceLink.Port = fd;
    if (StartSerialReadThread() != 0) {
        CloseLine();
        // Without this the next ReopenFailedLine would take the line for a working one and never
        // try again.
        DeviceLink.LineFailed = true;
        return false;
    }
    DebugPrintf("\n Local port %s opened again\n", INI.Serial.Device);
    return true;
}

} // namespace

// Runs at program exit. The flag is set before the wake-up so the woken reader sees it, and the
// join is needed because destroying a joinable std::thread calls std::terminate.
DEVICE_LINK::~DEVICE_LINK() {
    ReaderStop = true;
    SerialWake(ReaderWake);
    if (Reader.joinable()) Reader.join();
    SerialWakeClose(ReaderWake);
}

int OpenCommPort() {
    if (DeviceLink.SerialDeviceCount == 0) {
        DebugPrint("\nDevice(s) is not have serial connection !\n");
        return 1;
    }
    const char* device = INI.Serial.Device;
    // An empty device name opens nothing and still gives 0. The comparison with "USB" is exact, so
    // "usb" would be opened as a serial device.
    if (device[0] != '\0') {
        DebugPrintf("Local port: %s\n", device);
        int result = std::strcmp(device, "USB") == 0 ? OpenUsbPort() : OpenSerialPort(device);
        if (result != 0) return 1;
    }
    if (!Debug.Console && !Debug.Log) Debug.Level = 0;
    return 0;
}

int SetupCommPort() {
    auto& serial = INI.Serial;
    // A zero speed replaces the whole group, including any configured bits, stop and parity.
    // CheckRate 0 lets CheckRatePassed succeed at once, so devices are polled without a pause.
    if (serial.Baudrate == 0) {
        serial.Baudrate = 9600;
        serial.Bits = 8;
        serial.Stop = 0;
        serial.Parity = 0;
        serial.CheckRate = 0;
    }
    int fd = DeviceLink.Port;
    if (!ConfigureLine(fd)) return 1;
    DebugPrintf("Serial  - Open and set port parameters [%u - %u/%u/%u/%u]. \n\n", serial.CheckRate,
                serial.Baudrate, serial.Bits, serial.Stop, serial.Parity);
    ListPortDevices();
    // The poll state is reset before the reader starts; the other way round, the reset could wipe
    // the assembler's flags in the middle of incoming bytes.
    LinkHost().ResetPollState();
    SerialRaiseModemLines(fd);
    return StartSerialReadThread();
}

namespace {

// Reads what the line holds, then what follows within three character times, so an answer
// reaches the assembler whole rather than a byte or two at each wake-up. -1 when the line
// hung up before anything came.
int ReadAnswer(int fd, BYTE* buffer, int size) {
    const unsigned baud = INI.Serial.Baudrate ? INI.Serial.Baudrate : 9600;
    // At 9600 baud this is 30000 / 9600 = 3, plus 2, so 5 ms; at 1200 it is 27 ms. At 115200 the
    // division gives 0 and the added 2 ms keep the wait from vanishing.
    const int quietMs = static_cast<int>(30'000 / baud) + 2;
    int count = SerialRead(fd, buffer, static_cast<size_t>(size));
    // A full buffer ends the loop too; what is left is read in the reader's next round.
    while (count > 0 && count < size && SerialWaitInput(fd, quietMs) > 0) {
        int more = SerialRead(fd, buffer + count, static_cast<size_t>(size - count));
        if (more <= 0) break; // a hang-up shows at the next wait
        count += more;
    }
    return count;
}

} // namespace

void SerialReadThread() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    BYTE buffer[SERIAL_READ_MAX];
    while (!DeviceLink.ReaderStop) {
        int fd = DeviceLink.Port;
        if (fd < 0) return;
        // Without a wake-up the wait is cut short to look at the stop flag.
        int ready = SerialWaitInputOrWake(fd, DeviceLink.ReaderWake, READ_WAIT_MS);
        int count = ready > 0 ? ReadAnswer(fd, buffer, sizeof buffer) : 0;
        if (ready < 0 || count < 0) {
            // The thread cannot close the line itself, because CloseLine joins this very thread.
            DeviceLink.LineFailed = true; // hung up: the serial thread opens it again
            return;
        }
        for (int i = 0; i < count; ++i) AssembleByte(buffer[i]);
    }
}

// Works in two stages. With a failure seen at 100 the first call reports it and closes the line;
// calls at 101 and 102 do nothing, 103 tries to open, and after a failed try the next is at 106.
void ReopenFailedLine(std::uint32_t now) {
    auto& link = DeviceLink;
    if (!link.LineFailed || link.UsbMode || INI.Serial.Device[0] == '\0') return;
    if (!link.OutageReported) {
        ReportOutage();
        CloseLine();
        link.OutageReported = true;
        link.LastReopenTry = now;
        return;
    }
    // The difference is unsigned, so a clock that was set back gives a huge value and the line is
    // tried at once instead of waiting for the old time to return.
    if (now - link.LastReopenTry < LINE_REOPEN_SECONDS) return;
    link.LastReopenTry = now;
    if (ReopenLine()) link.OutageReported = false;
}

void StopSerialReadThread() {
    auto& link = DeviceLink;
    link.ReaderStop = true;
    SerialWake(link.ReaderWake);
    // Called on the reader thread itself, this only asks for the end: a thread cannot join itself,
    // and its loop may still need ReaderWake, which therefore stays open.
    if (link.Reader.joinable() && link.Reader.get_id() == std::this_thread::get_id()) return;
    if (link.Reader.joinable()) link.Reader.join();
    SerialWakeClose(link.ReaderWake);
    link.ReaderWake = -1;
}

void CloseCommPort() {
    StopSerialReadThread();
    {
        std::lock_guard lock(PortMutex);
        int fd = DeviceLink.Port.exchange(-1);
        SerialClose(fd);
    }
    // UsbMode must be tested first because UsbClose(0) clears it. The library is unloaded only if
    // the close returns 0; otherwise it stays loaded and bound, and a later LoadUsbLibrary uses
    // the same handle.
    if (DeviceLink.UsbMode && UsbClose(0) == 0) FreeUsbLibrary();
}

int SendFrame(BYTE, const BYTE* bytes, int length) {
    std::lock_guard lock(PortMutex);
    TraceByte(0, TRACE_FLUSH);
    TraceAt5(" OutS- ");
    ResetAnswer();
    // Old input has to go before the first byte is sent; a drain after that could swallow the
    // start of the answer. In USB mode Port is -1 and this does nothing.
    DrainLocked();
    if (DeviceLink.UsbMode) return SendUsbFrame(bytes, length);
    for (int i = 0; i < length; ++i) {
        if (!SendCommByte(bytes[i])) {
            if (Debug.Level >= 2) DebugPrintf("\n Send failed on port %s !\n", INI.Serial.Device);
            // The rest of the frame is dropped. The flag makes the serial job close and reopen the
            // line, and RequestDue reports nothing due until then.
            DeviceLink.LineFailed = true;
            return 1;
        }
    }
    TraceAt5(" -OutE ");
    return 0;
}

void DrainCommInput() {
    std::lock_guard lock(PortMutex);
    DrainLocked();
}

// Takes no lock; SendFrame holds PortMutex around the whole frame. The byte is traced even when
// the line did not take it.
bool SendCommByte(BYTE byte) {
    int fd = DeviceLink.Port;
    bool sent = fd >= 0 && SerialWrite(fd, &byte, 1, WRITE_TIMEOUT_MS);
    TraceByte(byte, TRACE_SENT);
    return sent;
}

WORD LoadUsbLibrary() {
    auto& link = DeviceLink;
    std::string file =
        link.UsbLibraryFile.empty() ? ProgramFolder() + "libportlink.so" : link.UsbLibraryFile;
    // A handle from an earlier call is kept, so a repeated call binds again without loading the
    // library twice.
    if (!link.UsbLibrary) link.UsbLibrary = LibraryOpen(file);
    if (!link.UsbLibrary) {
        DebugPrintf("Cannot load USB dll [Error: %s]", LibraryError().c_str());
        return USB_LIBRARY_NOT_LOADED;
    }
    // Filled aside and copied over only when all the entries are found, so other threads never see
    // a half-bound library.
    PORTLINK_BINDING bound;
    auto bind = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
            LibrarySymbol(link.UsbLibrary, name));
        return entry != nullptr;
    };
    if (!bind(bound.Init, "USB_COM_Init") || !bind(bound.Close, "USB_COM_Close") ||
        !bind(bound.Send, "Send_USB_Packet") || !bind(bound.Receive, "Get_USB_Packet") ||
        !bind(bound.SetRequest, "SetUSBRequest") || !bind(bound.Opened, "GetUSBOpened")) {
        LibraryClose(link.UsbLibrary);
        link.UsbLibrary = nullptr;
        return USB_LIBRARY_BAD;
    }
    std::unique_lock lock(UsbBindingMutex);
    link.Usb = bound;
    return 0;
}

void FreeUsbLibrary() {
    // Must run before the exclusive lock is taken: UsbClose locks the same mutex shared, and this
    // thread would block itself.
    if (DeviceLink.UsbOpened) UsbClose(0);
    // All six go: an entry point into an unloaded library must never be called.
    std::unique_lock lock(UsbBindingMutex);
    DeviceLink.Usb = PORTLINK_BINDING{};
    LibraryClose(DeviceLink.UsbLibrary);
    DeviceLink.UsbLibrary = nullptr;
}

int UsbInit(BYTE console, BYTE log, const char* path) {
    std::shared_lock lock(UsbBindingMutex);
    // The test and the call stand under one shared lock; otherwise the library could be unloaded
    // between them. The other wrappers follow the same pattern.
    return DeviceLink.Usb.Init ? DeviceLink.Usb.Init(console, log, path) : -1;
}

int UsbClose(int keep) {
    if (keep == 0) DeviceLink.UsbMode = 0;
    std::shared_lock lock(UsbBindingMutex);
    int result = DeviceLink.Usb.Close ? DeviceLink.Usb.Close(keep) : -1;
    DeviceLink.UsbOpened = 0;
    return result;
}

int UsbSend(BYTE* bytes, int length) {
    std::shared_lock lock(UsbBindingMutex);
    return DeviceLink.Usb.Send ? DeviceLink.Usb.Send(bytes, length) : -1;
}

int UsbReceive(BYTE* buffer, int capacity) {
    // The export is given no buffer size, so it writes into this packet of full size and only the
    // part that fits is copied on. The memcpy needs no lock, as the bytes are already local.
    BYTE packet[PORTLINK_PACKET_MAX + 1] = {};
    int count;
    {
        std::shared_lock lock(UsbBindingMutex);
        if (!DeviceLink.Usb.Receive) return -1;
        count = DeviceLink.Usb.Receive(packet);
    }
    // A negative count from the library becomes 0, so -1 means only that nothing is bound.
    if (count <= 0) return 0;
    if (count > PORTLINK_PACKET_MAX) count = PORTLINK_PACKET_MAX;
    if (count > capacity) {
        DebugPrintf("\n USB packet of %d bytes cut to %d !\n", count, capacity);
        count = capacity;
    }
    std::memcpy(buffer, packet, static_cast<size_t>(count));
    return count;
}

int UsbSetRequest(int flag) {
    std::shared_lock lock(UsbBindingMutex);
    return DeviceLink.Usb.SetRequest ? DeviceLink.Usb.SetRequest(flag) : -1;
}

int UsbIsOpened() {
    std::shared_lock lock(UsbBindingMutex);
    int opened = DeviceLink.Usb.Opened ? DeviceLink.Usb.Opened() : -1;
    // UsbOpened is an unsigned byte: a -1 stored as it is would become 255 and look like an open
    // adapter, so it is kept as 0 while the caller still gets -1.
    DeviceLink.UsbOpened = opened > 0 ? static_cast<BYTE>(opened) : 0;
    return opened;
}
