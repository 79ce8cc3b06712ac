// The companion channel's records and names, shared by the agent and the companion: the
// socket "from_warden_pipe" in the runtime folder, short frames both ways.
#pragma once

#include "common/little_endian.h"

#include <cstddef>
#include <cstdint>

inline constexpr const char* PIPE_NAME = "from_warden_pipe";
inline constexpr const char* EVENT_WRITE_PIPE_SERVER = "WritepipeServer";
inline constexpr const char* EVENT_WAIT_READING_STATE = "WaitReadingState";
constexpr std::size_t PIPE_FRAME_SIZE = 256;
constexpr std::size_t PIPE_MESSAGE_TEXT_MAX = 245; // so that the frame fits the one-byte Length
constexpr std::uint16_t TRAY_VALUE_NONE = 0xFFFF;

enum PIPE_MESSAGE : std::uint8_t {
    // agent to companion
    CHANGEICON = 10,
    MEX_COUNTDOWN = 11,
    MEX_ABORTCOUNTDOWN = 12,
    MEX_ABORTMEX = 13,
    MEX_MESSAGE = 14,
    MEX_ABORTAPP = 15,
    // companion to agent
    MEX_SHUTDOWN = 0xA0,
    MEX_CANCELCOUNTDOWN = 0xC0,
    MEX_MESSAGEREAD = 0xD0,
    MEX_STOPAGENT = 0xE0,
    MEX_LOGOFF = 0xF0,
};

enum TRAY_STATE : std::uint8_t {
    TRAY_NORMAL = 0,
    TRAY_COUNTDOWN = 1, // the companion's own
    TRAY_ONLINE = 2,    // never sent by the agent
    TRAY_ONBATTERY = 3,
    TRAY_ALARM = 4,
    TRAY_COMMLOST = 5,
};

#pragma pack(push, 1)
struct PIPE_FRAME {
    std::uint8_t Length; // the whole frame, this byte included
    std::uint8_t Kind;   // a PIPE_MESSAGE
    std::uint8_t Payload[PIPE_FRAME_SIZE - 2];
};
struct PIPE_CHANGEICON {
    std::uint8_t Length; // 5
    std::uint8_t Kind;
    std::uint8_t State; // TRAY_STATE
    LE16 Value;         // with TRAY_ONBATTERY the seconds until the system shutdown, else 0
};
struct PIPE_COUNTDOWN {
    std::uint8_t Length; // 4
    std::uint8_t Kind;
    LE16 Seconds;
};
struct PIPE_SHUTDOWN {
    std::uint8_t Length; // 6
    std::uint8_t Kind;
    LE16 Delay; // seconds
    std::uint8_t SystemShutdown;
    std::uint8_t LocalDeviceOff;
};
struct PIPE_MESSAGEREAD {
    std::uint8_t Length; // 3
    std::uint8_t Kind;
    std::uint8_t TrayState; // the companion's, not used by the agent
};
// MEX_MESSAGE: Length, Kind, the text (no terminator), then this stamp.
struct PIPE_MESSAGE_STAMP {
    std::uint8_t Day;   // 1-31
    std::uint8_t Month; // 1-12
    std::uint8_t Year;  // year - 1900
    std::uint8_t Hour;
    std::uint8_t Minute;
    std::uint8_t Second;
    std::uint8_t Entry;    // 1-20
    std::uint8_t ListSize; // 20
};
#pragma pack(pop)

static_assert(sizeof(PIPE_FRAME) == 256);
static_assert(offsetof(PIPE_FRAME, Kind) == 1 && offsetof(PIPE_FRAME, Payload) == 2);
static_assert(sizeof(PIPE_CHANGEICON) == 5 && offsetof(PIPE_CHANGEICON, Value) == 3);
static_assert(sizeof(PIPE_COUNTDOWN) == 4 && offsetof(PIPE_COUNTDOWN, Seconds) == 2);
static_assert(sizeof(PIPE_SHUTDOWN) == 6 && offsetof(PIPE_SHUTDOWN, SystemShutdown) == 4);
static_assert(sizeof(PIPE_MESSAGEREAD) == 3);
static_assert(sizeof(PIPE_MESSAGE_STAMP) == 8);
static_assert(2 + PIPE_MESSAGE_TEXT_MAX + sizeof(PIPE_MESSAGE_STAMP) == 255);

// The Length a companion's frame of that kind has; 0 for a kind the agent does not take.
std::size_t PipeRequestLength(std::uint8_t kind);
