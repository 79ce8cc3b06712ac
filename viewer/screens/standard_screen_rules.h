// What the standard screen shows for a device record: its layout, the state line, the blocks
// of the two power-flow diagrams and the countdown bars. No widgets here, only the decisions.
#pragma once

#include "common/block/shared_memory_block.h"

#include <cstdint>
#include <optional>

#include "gui/state_colors.h"

using ARGB = std::uint32_t;

// Severity merge: no data > alarm > warning > bypass > normal.
ARGB MergeStateColor(ARGB next, ARGB current);

enum SCREEN_LAYOUT : int {
    LAYOUT_OFFLINE = 0,
    LAYOUT_ONLINE_MONO = 1,
    LAYOUT_ONLINE = 2,
    LAYOUT_BYPASS_OUTPUT = 3, // no input and battery blocks; the input card shows the bypass
};

// The layout for the record's device type; none for a type without one (the screen keeps the
// layout it had).
std::optional<SCREEN_LAYOUT> ScreenLayoutFor(const SM_DEV& dev);

struct STATE_LINE {
    int Text = 0; // language text
    ARGB Color = COLOR_NORMAL;
};
STATE_LINE UpsStateLine(WORD statusWord, SCREEN_LAYOUT layout);

struct FLOW_BLOCK {
    bool Visible = true;
    ARGB Color = COLOR_NORMAL;
    bool operator==(const FLOW_BLOCK&) const = default;
};

// Blocks of the on-line diagram; the bypass block's input part can differ from its output
// parts.
struct ONLINE_FLOW {
    FLOW_BLOCK Input, Rectifier, Battery, Inverter, Output, Bypass, BypassIn;
};
ONLINE_FLOW OnlineFlow(const SM_DEV& dev, SCREEN_LAYOUT layout);

// Blocks of the off-line diagram; System is the direct mains path.
struct OFFLINE_FLOW {
    FLOW_BLOCK Input, Rectifier, Battery, Inverter, Output, System;
};
OFFLINE_FLOW OfflineFlow(WORD statusWord);

// The countdown bars: the first value seen after a pause in the countdown is the full bar.
class TCountdownBars {
  public:
    struct VIEW {
        bool Shown = false;
        int Seconds = 0;
        int Percent = 0; // 0-100
        ARGB Color = COLOR_NORMAL;
    };
    // seconds: the countdown word as the block holds it (0xFFFF none).
    VIEW Next(WORD seconds);

  private:
    bool armed = true;
    int reference = 0;
};
