// The records of the agent protocol over UDP: one request or answer per datagram, a 16-byte
// header and the payload of its packet type. Every record is its own little-endian wire
// image (see little_endian.h), so it is copied to and from datagrams byte for byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/config/connection_kinds.h"
#include "common/little_endian.h"

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;

constexpr std::size_t UDP_MAX_DATAGRAM = 2500; // the receive buffer
constexpr std::size_t UDP_HEADER_SIZE = 16;
constexpr std::size_t UDP_DEVDATA_SIZE = 676; // bytes 0-675 of a device record
constexpr std::size_t UDP_RQ_DATA_SIZE = 270; // request and answer frame areas
constexpr WORD UDP_MAX_DEVICE = 32;           // device numbers 1-32
constexpr WORD UDP_ALL_DEVICES = 0xFFFF;      // Dev of a broadcast request
constexpr WORD UDP_NO_REBOOT = 0xFFFF;

// Sent after the header of the requests that carry no data; the server ignores it.
constexpr char UDP_MARKER[] = "**0200";
constexpr std::size_t UDP_MARKER_SIZE = sizeof UDP_MARKER - 1;

enum UDP_PACKET_TYPE : WORD {
    GET_IDENTIF = 1,
    GET_STATUS = 3,
    GET_DEVDATA = 4,
    SET_RQ = 5,
    SET_UPSSHUTDOWN = 14,
    SET_UPSCOMMAND = 15,
    GET_BROWSEDATA = 16,
    GET_BROWSEDATA_TO = 200, // a browse to a directed broadcast address; goes out as 16
    UDP_ERROR = 250,
};

enum UDP_ERROR_CODE : WORD {
    UDP_ERR_NONE = 0,
    UDP_ERR_BAD_DEVICE_NUMBER = 1,
    UDP_ERR_BAD_DEVICE = 2,
    UDP_ERR_INCOMPATIBLE = 3,
    UDP_ERR_WRONG_PASSWORD = 4,
    UDP_ERR_RQ_LOCK = 5,
    UDP_ERR_BAD_BLOCK_NUMBER = 6,
    UDP_ERR_BAD_IP_ADDRESS = 7,
    UDP_ERR_FILE_ERROR = 8,
    UDP_ERR_UNKNOWN_REQUEST = 99,
};

// Values of the header's RR field.
constexpr WORD UDP_RR_REQUEST = 0;
constexpr WORD UDP_RR_ANSWER = 1;

#pragma pack(push, 1)

struct UDP_HEADER {
    LE16 Ident;        // UDP_PACKET_TYPE; an answer repeats the request's, an error has 250
    LE16 Dev;          // device number on the serving agent, 1-32, or UDP_ALL_DEVICES
    LE16 ActualPacket; // always 0
    LE16 TotalPackets; // always 1
    LE32 Size;         // requests: the whole datagram; answers: the payload alone
    LE16 Password;     // PasswordChecksum presented; answers echo it (errors, browse: 0)
    LE16 RR;           // UDP_RR_REQUEST or UDP_RR_ANSWER
};

struct UDP_IDENTIF {
    char Name[20];
    char IPAddress[20];
    LE16 Device;
    BYTE Address;
    char OSText[30];
    BYTE DeviceType;
    BYTE Connection;
    BYTE Reserved1[2]; // device record bytes 1052-1053
    char VersionText[14];
    LE16S Countdown;
    BYTE Reserved2[14];
    char PRTK[20];
};

struct UDP_STATUS {
    BYTE DataValid;
    BYTE PendingStatusBits;
    char CurrentStateText[30];
    BYTE CommStatus;
    char CommText[30];
    LE16S Countdown;
    BYTE Reserved[16];
};

// The device-data image of a device record, sent as it lies in the record.
struct UDP_DEVDATA {
    BYTE Image[UDP_DEVDATA_SIZE];
};
// Texts of the image's common head, as the device record places them.
constexpr std::size_t UDP_DEVDATA_TEXTS[] = {2, 36, 66}; // StatusText, StatusTimeText, StateText
constexpr std::size_t UDP_DEVDATA_TEXT_SIZE = 30;

// Image of the remote request slot from its busy flag on.
struct UDP_RQ {
    BYTE Busy;
    BYTE DeviceIndex; // device index on the sending agent
    BYTE RQType;
    BYTE Reserved;
    LE16 RQCode;
    BYTE RQByte24; // copy of byte 24 of the local request slot
    BYTE RQStatus;
    BYTE RQData[UDP_RQ_DATA_SIZE];
    LE16 RQLength;
    BYTE AnswerArea[6]; // first bytes of the slot's answer area, not read
};

struct UDP_RQ_ANSWER {
    BYTE RSData[UDP_RQ_DATA_SIZE];
    LE16 RSLength;
    BYTE RQStatus; // RQStatus of the serving agent
};

struct UDP_SHUTDOWN {
    LE16 Delay;  // seconds before the UPS switches off
    LE16 Reboot; // minutes until it switches back on; UDP_NO_REBOOT none
};

struct UDP_COMMAND {
    LE16 Command; // device command code
    LE16 Delay;   // seconds
};

struct UDP_BROWSEDATA {
    char ProgramText[32];
    char OSText[72];
    char HostIP[20];
    char Name[20];
    BYTE DeviceType;
    BYTE Connection;
    char Serial[16];
    LE16 Device; // device number (index + 1)
    char PRTK[20];
    char CommText[30];
    char CurrentStateText[30];
    LE16S Countdown;
    BYTE Reserved[2];
};

struct UDP_ERROR_DATA {
    BYTE Ident; // low byte of the failed request's Ident
    LE16 Code;  // UDP_ERROR_CODE
};

#pragma pack(pop)

// What follows the header, by packet type.
union UDP_PAYLOAD {
    char Marker[UDP_MARKER_SIZE];
    UDP_IDENTIF Identif;
    UDP_STATUS Status;
    UDP_DEVDATA DevData;
    UDP_RQ Rq;
    UDP_RQ_ANSWER RqAnswer;
    UDP_SHUTDOWN Shutdown;
    UDP_COMMAND Command;
    UDP_BROWSEDATA Browse;
    UDP_ERROR_DATA Error;
    BYTE Bytes[UDP_DEVDATA_SIZE];
};

static_assert(sizeof(UDP_HEADER) == UDP_HEADER_SIZE);
static_assert(offsetof(UDP_HEADER, Dev) == 2 && offsetof(UDP_HEADER, ActualPacket) == 4 &&
              offsetof(UDP_HEADER, TotalPackets) == 6 && offsetof(UDP_HEADER, Size) == 8 &&
              offsetof(UDP_HEADER, Password) == 12 && offsetof(UDP_HEADER, RR) == 14);

static_assert(sizeof(UDP_IDENTIF) == 127);
static_assert(offsetof(UDP_IDENTIF, IPAddress) == 20 && offsetof(UDP_IDENTIF, Device) == 40 &&
              offsetof(UDP_IDENTIF, Address) == 42 && offsetof(UDP_IDENTIF, OSText) == 43 &&
              offsetof(UDP_IDENTIF, DeviceType) == 73 && offsetof(UDP_IDENTIF, Connection) == 74 &&
              offsetof(UDP_IDENTIF, Reserved1) == 75 && offsetof(UDP_IDENTIF, VersionText) == 77 &&
              offsetof(UDP_IDENTIF, Countdown) == 91 && offsetof(UDP_IDENTIF, Reserved2) == 93 &&
              offsetof(UDP_IDENTIF, PRTK) == 107);

static_assert(sizeof(UDP_STATUS) == 81);
static_assert(offsetof(UDP_STATUS, PendingStatusBits) == 1 &&
              offsetof(UDP_STATUS, CurrentStateText) == 2 &&
              offsetof(UDP_STATUS, CommStatus) == 32 && offsetof(UDP_STATUS, CommText) == 33 &&
              offsetof(UDP_STATUS, Countdown) == 63 && offsetof(UDP_STATUS, Reserved) == 65);

static_assert(sizeof(UDP_DEVDATA) == 676);

static_assert(sizeof(UDP_RQ) == 286);
static_assert(offsetof(UDP_RQ, DeviceIndex) == 1 && offsetof(UDP_RQ, RQType) == 2 &&
              offsetof(UDP_RQ, Reserved) == 3 && offsetof(UDP_RQ, RQCode) == 4 &&
              offsetof(UDP_RQ, RQByte24) == 6 && offsetof(UDP_RQ, RQStatus) == 7 &&
              offsetof(UDP_RQ, RQData) == 8 && offsetof(UDP_RQ, RQLength) == 278 &&
              offsetof(UDP_RQ, AnswerArea) == 280);

static_assert(sizeof(UDP_RQ_ANSWER) == 273);
static_assert(offsetof(UDP_RQ_ANSWER, RSLength) == 270 && offsetof(UDP_RQ_ANSWER, RQStatus) == 272);

static_assert(sizeof(UDP_SHUTDOWN) == 4 && offsetof(UDP_SHUTDOWN, Reboot) == 2);
static_assert(sizeof(UDP_COMMAND) == 4 && offsetof(UDP_COMMAND, Delay) == 2);

static_assert(sizeof(UDP_BROWSEDATA) == 248);
static_assert(offsetof(UDP_BROWSEDATA, OSText) == 32 && offsetof(UDP_BROWSEDATA, HostIP) == 104 &&
              offsetof(UDP_BROWSEDATA, Name) == 124 &&
              offsetof(UDP_BROWSEDATA, DeviceType) == 144 &&
              offsetof(UDP_BROWSEDATA, Connection) == 145 &&
              offsetof(UDP_BROWSEDATA, Serial) == 146 && offsetof(UDP_BROWSEDATA, Device) == 162 &&
              offsetof(UDP_BROWSEDATA, PRTK) == 164 && offsetof(UDP_BROWSEDATA, CommText) == 184 &&
              offsetof(UDP_BROWSEDATA, CurrentStateText) == 214 &&
              offsetof(UDP_BROWSEDATA, Countdown) == 244 &&
              offsetof(UDP_BROWSEDATA, Reserved) == 246);

static_assert(sizeof(UDP_ERROR_DATA) == 3 && offsetof(UDP_ERROR_DATA, Code) == 1);

static_assert(sizeof(UDP_PAYLOAD) == UDP_DEVDATA_SIZE && alignof(UDP_PAYLOAD) == 1);

// A text field's contents: up to its first NUL, never past its end.
template <std::size_t N> std::string_view UDP_GetText(const char (&field)[N]) {
    return {field, static_cast<std::size_t>(std::find(field, field + N, '\0') - field)};
}

// Stores text cut to N - 1 characters, NUL-terminated, the rest of the field zero.
template <std::size_t N> void UDP_SetText(char (&field)[N], std::string_view text) {
    std::size_t length = std::min(text.size(), N - 1);
    length =
        static_cast<std::size_t>(std::find(text.data(), text.data() + length, '\0') - text.data());
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, N - length);
}

// Makes a text field that came from a peer safe to use as a C string: terminated within the
// field (a full field loses its last character) and zero after its end.
inline void UDP_BoundText(char* field, std::size_t size) {
    char* end = std::find(field, field + size - 1, '\0');
    std::memset(end, 0, static_cast<std::size_t>(field + size - end));
}
template <std::size_t N> void UDP_BoundText(char (&field)[N]) {
    UDP_BoundText(field, N);
}
