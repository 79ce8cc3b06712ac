// The tray icon's six states: the picture and the tip each shows.
#pragma once

#include "common/protocol/pipe_records.h"

inline constexpr int TRAY_STATES = 6;
inline constexpr int TRAY_TIP_MAX = 127; // characters; longer texts are cut
inline constexpr int TRAY_ICON_SIZE = 48;

// The on-battery tip with the seconds until the shutdown: text 108, the seconds, text 109.
inline constexpr int TEXT_ON_BATTERY_BEFORE = 108;
inline constexpr int TEXT_ON_BATTERY_AFTER = 109;

struct TRAY_STATE_ROW {
    const char* IconFile; // a picture in data/images/
    int TipText;          // language text of the tip
};

inline constexpr TRAY_STATE_ROW TRAY_STATE_TABLE[TRAY_STATES] = {
    {"tray_normal", 71},     // TRAY_NORMAL
    {"tray_countdown", 72},  // TRAY_COUNTDOWN
    {"tray_online", 18},     // TRAY_ONLINE
    {"tray_onbattery", 110}, // TRAY_ONBATTERY
    {"tray_alarm", 32},      // TRAY_ALARM
    {"tray_commlost", 15},   // TRAY_COMMLOST
};
static_assert(TRAY_COMMLOST + 1 == TRAY_STATES);
