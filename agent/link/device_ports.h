// The agent's local device port: a serial line, or the USB transport library when [Serial]
// Device is "USB"; the reader thread that hands received bytes to the frame assembler; the
// sending of frames; the run-time binding of the library.
#pragma once

#include "common/config/ini_structure.h"
#include "common/portlink_exports.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// The USB send buffer holds this many frame bytes and a closing zero byte.
constexpr int USB_FRAME_MAX = 219;
// The reader thread's receive buffer.
constexpr int SERIAL_READ_MAX = 1500;

// Error codes of LoadUsbLibrary.
constexpr WORD USB_LIBRARY_NOT_LOADED = 81;
constexpr WORD USB_LIBRARY_BAD = 82;

// The library's six entry points, in the order they are bound.
struct PORTLINK_BINDING {
    decltype(&USB_COM_Init) Init = nullptr;
    decltype(&USB_COM_Close) Close = nullptr;
    decltype(&Send_USB_Packet) Send = nullptr;
    decltype(&Get_USB_Packet) Receive = nullptr;
    decltype(&SetUSBRequest) SetRequest = nullptr;
    decltype(&GetUSBOpened) Opened = nullptr;
};

// Link state of the agent's one local port.
struct DEVICE_LINK {
    // A device belongs to the port when its ComIndex + 1 equals this.
    int PortNumber = 1;
    // Devices with Connection 0 or 1, counted by communication start before the port opens.
    int SerialDeviceCount = 0;
    // OpenCommPort's result, kept by communication start; the serial job idles while set.
    int SerialLinkError = 0;
    std::atomic<int> Port{-1}; // the open serial line; -1 when closed or in USB mode
    // The line hung up or refused a write: it is closed and opened again by its path.
    std::atomic<bool> LineFailed{false};
    bool OutageReported = false; // the failure has been told and the line closed
    std::uint32_t LastReopenTry = 0;
    std::atomic<bool> ReaderStop{false};
    std::thread Reader;
    int ReaderWake = -1;            // ends the reader's wait for input when it is to stop
    std::atomic<BYTE> UsbMode{0};   // the library is bound
    std::atomic<BYTE> UsbOpened{0}; // the library's adapter is open
    // A USB send waits for its answer; the communication tick collects bytes meanwhile.
    std::atomic<BYTE> UsbRequestPending{0};
    // The library file; empty means "libportlink.so" in the program folder.
    std::string UsbLibraryFile;
    void* UsbLibrary = nullptr;
    PORTLINK_BINDING Usb;

    ~DEVICE_LINK();
};
extern DEVICE_LINK DeviceLink;

// Opens the port that [Serial] Device names. 0 when the link is usable, 1 when not.
int OpenCommPort();
// Sets up the open serial line and starts the reader thread: 0; 1 when the line refuses the
// configured settings; 4 when the thread cannot start.
int SetupCommPort();
// The reader thread: hands every received byte, in order, to the frame assembler.
void SerialReadThread();
// Closes a line that hung up or failed a write (one trace and one event line per outage) and
// then tries every few seconds to open it again by its configured path. Serial thread.
void ReopenFailedLine(std::uint32_t now);
// Asks the reader thread to end and waits for it.
void StopSerialReadThread();
// Ends the reader, closes the line, and in USB mode closes and unloads the library.
void CloseCommPort();
// Sends one frame (family is not used). 0 when sent; 1 when the line failed, the USB library
// did not send all of it, or a USB frame is longer than USB_FRAME_MAX (then nothing is sent).
int SendFrame(BYTE family, const BYTE* bytes, int length);
// Waits for the output to go out and reads away waiting input.
void DrainCommInput();
// Writes one byte to the serial line; false when the line does not take it.
bool SendCommByte(BYTE byte);

// Binds the library: 0, USB_LIBRARY_NOT_LOADED or USB_LIBRARY_BAD.
WORD LoadUsbLibrary();
// Closes the USB link if it is open, forgets every entry point and unloads the library.
void FreeUsbLibrary();

// Wrappers of the library's exports; each returns -1 while its entry point is not bound.
int UsbInit(BYTE console, BYTE log, const char* path);
// keep 0 first leaves USB mode; the adapter counts as closed afterwards.
int UsbClose(int keep);
int UsbSend(BYTE* bytes, int length);
// Collects the received bytes into buffer, at most capacity of them (more are cut, with a
// trace). Returns their count.
int UsbReceive(BYTE* buffer, int capacity);
int UsbSetRequest(int flag);
// The adapter kind, also kept in UsbOpened (0 while unbound).
int UsbIsOpened();
