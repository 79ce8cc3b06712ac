/*
 * Works out what the standard screen shows from a device record or its status word, without
 * touching a widget. ScreenLayoutFor picks the layout that the state line and the on-line flow are
 * then judged by; the off-line flow needs the status word alone. These functions keep nothing
 * between calls. TCountdownBars does: it measures each value against the first one of the
 * countdown, so it must get the values in order of time.
 */
#include "viewer/screens/standard_screen_rules.h"

#include "common/config/device_type.h"

#include <algorithm>

namespace {

constexpr int TEXT_OUTPUT_OFF = 582;
constexpr int TEXT_ON_BYPASS = 584;
constexpr int TEXT_ONLINE = 585;
constexpr int TEXT_ON_BATTERY = 586;
constexpr int TEXT_BYPASS_FEED = 588;
constexpr int TEXT_NO_COMMUNICATION = 547;
constexpr int TEXT_OFFLINE = 816;

// A bypass phase counts as present above 40 V; an absent value (0xFFFF) does not.
bool BypassPresent(WORD volts) {
    return volts != VALUE_NOT_AVAILABLE && volts > 40;
}

} // namespace

// Keeps the more serious colour, in the order normal, bypass, warning, alarm, no data. A warning
// merged into an alarm leaves the alarm, and nothing but no data replaces no data. An unknown new
// colour resets the result to normal.
ARGB MergeStateColor(ARGB next, ARGB current) {
    switch (next) {
    case COLOR_NO_DATA:
        return COLOR_NO_DATA;
    case COLOR_ALARM:
        return current == COLOR_NORMAL || current == COLOR_BYPASS || current == COLOR_WARNING
                   ? COLOR_ALARM
                   : current;
    case COLOR_WARNING:
        return current == COLOR_NORMAL || current == COLOR_BYPASS ? COLOR_WARNING : current;
    case COLOR_BYPASS:
        return current == COLOR_NORMAL ? COLOR_BYPASS : current;
    case COLOR_NORMAL:
        return current;
    default:
        return COLOR_NORMAL;
    }
}

std::optional<SCREEN_LAYOUT> ScreenLayoutFor(const SM_DEV& dev) {
    switch (dev.DeviceType) {
    case 8:
        return LAYOUT_OFFLINE;
    case DEVTYPE_MORVA:
    case DEVTYPE_CBX:
        return LAYOUT_ONLINE;
    case DEVTYPE_KELTA:
        return LAYOUT_ONLINE_MONO;
    case DEVTYPE_MORVA_LONG:
        return LAYOUT_BYPASS_OUTPUT;
    case DEVTYPE_KAVOR:
        // This type covers several designs, so UPSType decides first, and IOConf only splits the
        // on-line ones into one-phase and other. An unknown UPSType is taken as one-phase whatever
        // IOConf says.
        switch (dev.UPSType) {
        case '1':
        case '2':
            return LAYOUT_OFFLINE;
        case '3':
        case '4':
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'E':
        case 'P':
        case 'V':
            return dev.IOConf == '1' ? LAYOUT_ONLINE_MONO : LAYOUT_ONLINE;
        default:
            return LAYOUT_ONLINE_MONO;
        }
    default:
        return std::nullopt;
    }
}

STATE_LINE UpsStateLine(WORD sw, SCREEN_LAYOUT layout) {
    // Without communication the other bits are ignored.
    if (sw & ST_COMM_LOST) return {TEXT_NO_COMMUNICATION, COLOR_NO_DATA};
    STATE_LINE line{layout != LAYOUT_OFFLINE ? TEXT_ONLINE : TEXT_OFFLINE, COLOR_NORMAL};
    // The last text taken wins, while the colour can only become more serious. Bypass and battery
    // together therefore read as on battery, in the warning colour.
    auto take = [&](int text, ARGB color) {
        line.Text = text;
        line.Color = MergeStateColor(color, line.Color);
    };
    if (sw & ST_OUTPUT_OFF) take(TEXT_OUTPUT_OFF, COLOR_NORMAL);
    if (sw & ST_ON_BYPASS) take(TEXT_ON_BYPASS, COLOR_BYPASS);
    if (layout != LAYOUT_OFFLINE && (sw & ST_BYPASS_FEED) && !(sw & ST_OUTPUT_OFF))
        take(TEXT_BYPASS_FEED, COLOR_NORMAL);
    if (sw & ST_ON_BATTERY) take(TEXT_ON_BATTERY, COLOR_WARNING);
    // These faults have no text here: they raise the colour and leave the text found above.
    if (sw &
        (ST_BATTERY_BAD | ST_OVERLOAD | ST_OUTPUT_BAD | ST_BYPASS_BAD | ST_FAULT | ST_TEMPERATURE))
        line.Color = MergeStateColor(COLOR_ALARM, line.Color);
    return line;
}

ONLINE_FLOW OnlineFlow(const SM_DEV& dev, SCREEN_LAYOUT layout) {
    const WORD sw = dev.UPSShutStatus.StatusWord;
    const FLOW_BLOCK hidden{false, COLOR_NORMAL};
    ONLINE_FLOW f;
    f.Bypass = {false, COLOR_BYPASS};
    auto bypassRule = [&] {
        // A bypass feed counts only while the output is on; the on-bypass bit counts by itself.
        if ((sw & ST_ON_BYPASS) || ((sw & ST_BYPASS_FEED) && !(sw & ST_OUTPUT_OFF))) {
            f.Output.Color = COLOR_BYPASS;
            f.Bypass.Visible = true;
            f.Inverter.Visible = false;
        }
    };
    if (sw & ST_COMM_LOST) {
        f.Input = f.Rectifier = f.Battery = f.Inverter = f.Output = f.Bypass = hidden;
    } else if (layout == LAYOUT_BYPASS_OUTPUT) {
        f.Input.Visible = f.Rectifier.Visible = f.Battery.Visible = f.Inverter.Visible = false;
        bypassRule();
    } else {
        // The battery rule comes before the bypass rule so that the latter has the last word on
        // the output: with both bits set the battery stays in the warning colour, but the output
        // turns to the bypass colour and the inverter is hidden.
        if (sw & ST_ON_BATTERY) {
            f.Input.Visible = f.Rectifier.Visible = false;
            f.Battery.Color = f.Inverter.Color = f.Output.Color = COLOR_WARNING;
        }
        bypassRule();
        // Applied last because an output that is off overrides both rules above: input and
        // rectifier go back to their default state, even on battery.
        if (sw & ST_OUTPUT_OFF) {
            f.Bypass.Visible = false;
            f.Input = f.Rectifier = FLOW_BLOCK{};
            f.Battery.Visible = f.Inverter.Visible = f.Output.Visible = false;
        }
    }
    // Copied only after all the rules have run, so that the inlet follows the final state of the
    // bypass.
    f.BypassIn = f.Bypass;
    // Bypass mains present but not feeding the load; holds even without communication.
    if (layout == LAYOUT_BYPASS_OUTPUT && !f.Bypass.Visible && BypassPresent(dev.Vbypass1) &&
        BypassPresent(dev.Vbypass2) && BypassPresent(dev.Vbypass3))
        f.BypassIn = FLOW_BLOCK{};
    return f;
}

OFFLINE_FLOW OfflineFlow(WORD sw) {
    const FLOW_BLOCK hidden{false, COLOR_NORMAL};
    OFFLINE_FLOW f;
    // The inverter appears only on battery with the output on; otherwise the load is drawn through
    // the system block.
    f.Inverter.Visible = false;
    if (sw & ST_COMM_LOST) {
        f.Input = f.Rectifier = f.Battery = f.Inverter = f.Output = f.System = hidden;
        return f;
    }
    if (sw & ST_ON_BATTERY) {
        f.Input.Visible = f.Rectifier.Visible = false;
        if (!(sw & ST_OUTPUT_OFF)) {
            f.Inverter.Visible = true;
            f.System.Visible = false;
            f.Battery.Color = f.Inverter.Color = f.Output.Color = COLOR_WARNING;
        }
    }
    if (sw & ST_OUTPUT_OFF) f.System.Visible = false;
    return f;
}

TCountdownBars::VIEW TCountdownBars::Next(WORD seconds) {
    if (seconds == 0xFFFF) {
        // The next real value starts a new countdown and becomes its reference.
        armed = true;
        return {};
    }
    if (armed) {
        // The first value after a pause stands for a full bar: after 300, a value of 150 gives 50
        // percent.
        reference = seconds;
        armed = false;
    }
    VIEW view;
    view.Shown = true;
    view.Seconds = seconds;
    // A reference of 0 leaves nothing to divide by: the bar is empty then. A countdown re-armed
    // above its reference fills the bar.
    view.Percent = reference > 0 ? std::min(seconds * 100 / reference, 100) : 0;
    // The limits belong to the more serious side: 181 is normal, 180 a warning and 60 an alarm.
    view.Color = seconds > 180 ? COLOR_NORMAL : seconds > 60 ? COLOR_WARNING : COLOR_ALARM;
    return view;
}
