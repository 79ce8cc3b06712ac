// The library's state, one instance per process.
#pragma once

#include "portlink/receive_buffer.h"

#include <atomic>
#include <mutex>
#include <thread>

// OpenedKind values.
constexpr int OPENED_NONE = 0;
constexpr int OPENED_HID = 1;
constexpr int OPENED_FTDI = 2;

// Results of USB_COM_Init.
constexpr int INIT_OK = 0;
constexpr int INIT_NO_ADAPTER = 98;
constexpr int INIT_SETUP_FAILED = 6;
constexpr int INIT_NO_READER = 4;

// The input area of one read.
constexpr int INPUT_AREA = 1200;
// A read waits at most this long, so a stop request is seen soon.
constexpr int READ_SLICE_MS = 250;
// The reader's pause after a poll that brought nothing.
constexpr int IDLE_PAUSE_MS = 10;

struct PORTLINK_STATE {
    // Held by USB_COM_Init, USB_COM_Close and Send_USB_Packet: one of them at a time.
    std::mutex Lock;
    std::atomic<bool> UsbRunning{false};
    std::atomic<int> OpenedKind{OPENED_NONE};
    std::atomic<int> RequestFlag{0};
    ReceiveBuffer Received;
    std::thread ReaderThread;
    std::atomic<bool> StopReader{false};
    // Consecutive failed HID writes.
    int WriteFailures = 0;

    // A library unloaded without its final close still must not leave the reader running.
    ~PORTLINK_STATE() {
        StopReader = true;
        if (ReaderThread.joinable()) ReaderThread.join();
    }
};
extern PORTLINK_STATE Portlink;
