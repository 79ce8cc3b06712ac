// The six exports of the USB transport library libportlink.so, which the agent binds by name
// at run time. The library defines them; the agent only takes their types from here.
#pragma once

// Bytes that Get_USB_Packet may copy at most; its destination must hold them.
constexpr int PORTLINK_PACKET_MAX = 1199;

extern "C" {
// 0 adapter open and reader running; 98 no adapter; 6 set-up failed; 5, 4 reader not started.
int USB_COM_Init(unsigned char console, unsigned char log, const char* logPath);
// keep 0 is the final close. Returns 0.
int USB_COM_Close(int keep);
// Sends length bytes; writes a zero byte at bytes[length], so the buffer needs room for it.
int Send_USB_Packet(unsigned char* bytes, int length);
// Copies the bytes received since the last call; returns their count.
int Get_USB_Packet(unsigned char* destination);
// Stores and returns the flag (1 after a send, 0 when an answer ended).
int SetUSBRequest(int flag);
// 0 no adapter, 1 HID adapter, 2 FTDI adapter.
int GetUSBOpened(void);
}
