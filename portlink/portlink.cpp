// The six exports, the library state and the reader thread.
#include "common/portlink_exports.h"

#include "portlink/ftdi_adapter.h"
#include "portlink/hid_adapter.h"
#include "portlink/portlink_state.h"
#include "portlink/portlink_trace.h"
#include "portlink/usb_backends.h"

#include <string>
#include <system_error>

PORTLINK_STATE Portlink;

namespace {

// Runs on the reader thread. The kind is a copy, so a send that resets OpenedKind cannot switch a
// running reader to the other adapter. Both flags are looked at only between read steps.
void ReaderLoop(int kind) {
    Trace("\nUSB: CommProc started ");
    while (Portlink.UsbRunning && !Portlink.StopReader) {
        if (kind == OPENED_HID)
            HidReadStep();
        else
            FtdiReadStep();
    }
}

// The reader ends within one read slice of the request; it must be gone before the device
// closes, and before the agent unloads the library after the final close.
void StopReader() {
    Portlink.StopReader = true;
    // Not joinable when no reader was started or it was already joined, so closing twice does no
    // harm.
    if (Portlink.ReaderThread.joinable()) Portlink.ReaderThread.join();
}

int StartReader(int kind) {
    Portlink.OpenedKind = kind;
    // The last StopReader left this flag true; unless cleared before the thread starts, the new
    // loop would end at once.
    Portlink.StopReader = false;
    try {
        Portlink.ReaderThread = std::thread(ReaderLoop, kind);
    } catch (const std::system_error&) {
        Portlink.OpenedKind = OPENED_NONE;
        return INIT_NO_READER;
    }
    return INIT_OK;
}

// The caller holds Portlink.Lock. A nonzero keep closes the devices but leaves UsbRunning and the
// USB stacks up, as InitLocked needs for a restart.
void CloseLocked(int keep) {
    StopReader();
    if (HidDeviceOpen()) {
        Trace("\nClose HidDevices");
        HidCloseDevice();
    }
    FtdiCloseDevice();
    Portlink.OpenedKind = OPENED_NONE;
    if (keep != 0) return;
    Portlink.UsbRunning = false;
    // The agent unloads the library next: nothing of the USB stacks may stay behind.
    PortlinkBackends().Hid->Release();
    PortlinkBackends().Ftdi->Release();
}

// The caller holds Portlink.Lock. HID adapters are tried first, and FTDI only when no known HID
// kind turns up; an FTDI failure code goes back to the caller unchanged.
int InitLocked(bool console, bool log, const std::string& path) {
    Portlink.UsbRunning = true;
    Portlink.OpenedKind = OPENED_NONE;
    SetTraceSwitches(console, log, path);
    Trace("\nUSB initialize - DLL... ");
    Tracef("\nUSB debug parameters - D:%u,DL:%u,F:%s ", console ? 1u : 0u, log ? 1u : 0u,
           TracePath().c_str());
    Trace("\n USB adapter searching ... \n");
    // Joins the old reader before the buffer is cleared, so no byte from the previous adapter can
    // arrive after the clearing.
    CloseLocked(1);
    Portlink.Received.Clear();
    if (HidSearch() && HidKnownKind() >= 0) return StartReader(OPENED_HID);
    int result = FtdiOpenAdapter();
    if (result != INIT_OK) return result;
    return StartReader(OPENED_FTDI);
}

// A pending request without an answer may mean the adapter is gone: look before sending.
void CheckStillThere() {
    Trace("\nUSB: Send_USB_Packet: USB_Opened & is_usb_request");
    bool there;
    if (Portlink.OpenedKind == OPENED_HID) {
        Trace(" is still attached?");
        there = HidStillAttached();
    } else {
        there = FtdiStillListed();
    }
    Trace(there ? " yes! " : " no! ");
    if (!there) {
        // With OPENED_NONE set, SendLocked reopens within the same call; the old device is closed
        // there by CloseLocked(1).
        Portlink.OpenedKind = OPENED_NONE;
        Portlink.RequestFlag = 0;
    }
}

int SendLocked(unsigned char* bytes, int length) {
    // Writes one byte past the frame, so the caller's buffer needs length + 1 bytes; the zero ends
    // the string traced below.
    bytes[length] = 0;
    if (Portlink.OpenedKind != OPENED_FTDI)
        Tracef("\nUSB: COMMAND: %s", reinterpret_cast<const char*>(bytes));
    if (Portlink.OpenedKind != OPENED_NONE && Portlink.RequestFlag) CheckStillThere();
    // Five failures are tolerated; a count of six forces a reopen even though the adapter still
    // counts as opened.
    if (Portlink.OpenedKind == OPENED_NONE || Portlink.WriteFailures > 5) {
        Trace("\nUSB: Send_USB_Packet: try reopen USB connection ");
        // Calls InitLocked and not USB_COM_Init, since this thread already holds the non-recursive
        // Lock. Its result shows in OpenedKind, which the switch reads afresh.
        InitLocked(ConsoleTrace(), LogTrace(), TracePath());
        Portlink.WriteFailures = 0;
    }
    switch (Portlink.OpenedKind) {
    case OPENED_HID:
        return HidSend(bytes, length) ? 0 : 1;
    case OPENED_FTDI:
        return FtdiSend(bytes, length) ? 0 : 1;
    default:
        return 1;
    }
}

} // namespace

extern "C" {

int USB_COM_Init(unsigned char console, unsigned char log, const char* logPath) {
    std::lock_guard lock(Portlink.Lock);
    // A null path becomes "", which keeps the file trace off even with log set.
    return InitLocked(console != 0, log != 0, logPath ? logPath : "");
}

int USB_COM_Close(int keep) {
    std::lock_guard lock(Portlink.Lock);
    CloseLocked(keep);
    return 0;
}

int Send_USB_Packet(unsigned char* bytes, int length) {
    if (!bytes || length < 0) return 1;
    std::lock_guard lock(Portlink.Lock);
    return SendLocked(bytes, length);
}

int Get_USB_Packet(unsigned char* destination) {
    if (!destination) return 0;
    long dropped = 0;
    // Portlink.Lock is not taken: the buffer has its own lock, so collecting never waits for a
    // send or a search.
    int count = Portlink.Received.Take(destination, dropped);
    if (dropped > 0) Tracef("\nUSB: %li received bytes dropped (buffer full)", dropped);
    return count;
}

int SetUSBRequest(int flag) {
    Portlink.RequestFlag = flag;
    return flag;
}

int GetUSBOpened(void) {
    return Portlink.OpenedKind;
}
}
