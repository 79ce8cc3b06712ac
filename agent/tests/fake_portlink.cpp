// A stand-in for libportlink.so: records every call and answers from what the test queued.
// Built twice, once without GetUSBOpened.
#include "common/portlink_exports.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {
// Plays the port library from a few globals: the FakePortlink functions set the results and the
// queued packet, and the library's own entry points answer from them. Opening, closing, sending
// and requests also append their arguments to Calls, each entry ended by a semicolon.
// FakePortlinkReset clears the log and the queue but not a hold.
std::string Calls;
int InitResult = 0;
int Opened = 0;
unsigned char Queued[PORTLINK_PACKET_MAX];
int QueuedCount = 0;
// While set, Get_USB_Packet does not return; Receiving tells that a call is inside.
std::atomic<bool> HoldReceive{false};
std::atomic<bool> Receiving{false};

void Record(const std::string& call) {
    Calls += call + ";";
}
} // namespace

extern "C" {

// Test controls.
const char* FakePortlinkCalls() {
    return Calls.c_str();
}
void FakePortlinkReset(int initResult, int opened) {
    Calls.clear();
    InitResult = initResult;
    Opened = opened;
    QueuedCount = 0;
}
void FakePortlinkHoldReceive(int hold) {
    HoldReceive = hold != 0;
}
int FakePortlinkReceiving() {
    return Receiving ? 1 : 0;
}
// Replaces what was queued instead of adding to it, and cuts off bytes past PORTLINK_PACKET_MAX.
void FakePortlinkQueue(const unsigned char* bytes, int count) {
    QueuedCount = count < PORTLINK_PACKET_MAX ? count : PORTLINK_PACKET_MAX;
    std::memcpy(Queued, bytes, static_cast<size_t>(QueuedCount));
}

int USB_COM_Init(unsigned char console, unsigned char log, const char* logPath) {
    Record("Init " + std::to_string(console) + " " + std::to_string(log) + " " + logPath);
    return InitResult;
}

int USB_COM_Close(int keep) {
    Record("Close " + std::to_string(keep));
    return 0;
}

// Bytes 0A and FF are logged as "Send 0A FF;". The buffer needs room for length + 1 bytes, because
// a zero is written just behind the packet.
int Send_USB_Packet(unsigned char* bytes, int length) {
    std::string text = "Send";
    for (int i = 0; i < length; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        text += hex;
    }
    bytes[length] = 0;
    Record(text);
    return 0;
}

// Hands the queued packet out once: the next call returns 0 until something is queued again.
// Receiving is set before the wait, so a test can see that the call is inside.
int Get_USB_Packet(unsigned char* destination) {
    Receiving = true;
    while (HoldReceive) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Receiving = false;
    std::memcpy(destination, Queued, static_cast<size_t>(QueuedCount));
    int count = QueuedCount;
    QueuedCount = 0;
    return count;
}

int SetUSBRequest(int flag) {
    Record("Request " + std::to_string(flag));
    return flag;
}

#ifndef FAKE_PORTLINK_INCOMPLETE
int GetUSBOpened(void) {
    return Opened;
}
#endif
}
