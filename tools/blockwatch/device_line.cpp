/*
 * Formats one device record as a single line of text. DeviceLine puts the index, three text fields
 * and the status word first, divided by bars, and then the measured values. The helpers deal with
 * the record's special cases: text that may fill its array, readings that are not available, and
 * units that depend on the device type. Nothing is kept between calls, so the line depends only on
 * the arguments.
 */
#include "tools/blockwatch/device_line.h"

#include "common/config/device_type.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Batcap while the link is lost; a charge is never above 254.
constexpr WORD BATCAP_LINK_LOST = 255;

// Stops at N, so a text that fills its array without a terminator is not read past its end. The
// view points into the record and copies nothing.
template <std::size_t N> std::string_view Field(const char (&text)[N]) {
    return {text, strnlen(text, N)};
}

struct BIT_NAME {
    WORD Bit;
    const char* Name;
};
// Names are printed in the order of this table.
constexpr BIT_NAME kBits[] = {
    {ST_OVERLOAD, "OVERLOAD"},
    {ST_LOW_BATTERY, "LOW_BATTERY"},
    {ST_ON_BATTERY, "ON_BATTERY"},
    {ST_ON_BYPASS, "ON_BYPASS"},
    {ST_FAULT, "FAULT"},
    {ST_OUTPUT_OFF, "OUTPUT_OFF"},
    {ST_TEMPERATURE, "TEMPERATURE"},
    {ST_OUTPUT_BAD, "OUTPUT_BAD"},
    {ST_BATTERY_BAD, "BATTERY_BAD"},
    {ST_BYPASS_BAD, "BYPASS_BAD"},
    {ST_CHARGER_FAIL, "CHARGER_FAIL"},
    {ST_SHUTDOWN_IMMINENT, "SHUTDOWN_IMMINENT"},
    {ST_BYPASS_FEED, "BYPASS_FEED"},
    {ST_TEST, "TEST"},
    {ST_SENSOR_ALARM, "SENSOR_ALARM"},
    {ST_COMM_LOST, "COMM_LOST"},
};

// The hex digits show the whole word, so a bit without an entry in kBits still shows there.
std::string WordText(WORD word) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", unsigned{word});
    std::string text = std::string("word ") + hex;
    for (const BIT_NAME& b : kBits)
        if (word & b.Bit) text += std::string(" ") + b.Name;
    return text;
}

// value in the record's unit; tenths shows it with one decimal.
std::string Value(const char* label, WORD value, const char* unit, bool tenths = false) {
    char text[48];
    // Tested first, or the marker would be printed as a reading. With tenths, 500 gives "Fout 50.0
    // Hz"; a missing value gives "Fout -", without a unit.
    if (value == VALUE_NOT_AVAILABLE)
        std::snprintf(text, sizeof text, "%s -", label);
    else if (tenths)
        std::snprintf(text, sizeof text, "%s %u.%u %s", label, value / 10u, value % 10u, unit);
    else
        std::snprintf(text, sizeof text, "%s %u %s", label, unsigned{value}, unit);
    return text;
}

// The binary family gives the battery voltage in volts, the others in tenths.
std::string BatteryVoltage(const SM_DEV& dev) {
    bool volts = dev.DeviceType == DEVTYPE_MORVA || dev.DeviceType == DEVTYPE_MORVA_LONG;
    // A reading of 54 in volts gives "Vbat 54 V", while 540 in tenths gives "Vbat 54.0 V".
    if (!volts || dev.Vbat == VALUE_NOT_AVAILABLE) return Value("Vbat", dev.Vbat, "V", true);
    return Value("Vbat", dev.Vbat, "V");
}

} // namespace

std::string DeviceLine(int index, const SM_DEV& dev) {
    const UPS_SHUT_STATUS& shut = dev.UPSShutStatus;
    char head[16];
    // Pads to two digits: 7 gives "07 ", while 100 keeps all three.
    std::snprintf(head, sizeof head, "%02d ", index);
    std::string line = head;
    line.append(Field(dev.Name)).append(" | ").append(Field(dev.CommText)).append(" | ");
    line.append(Field(dev.StateText)).append(" | ").append(WordText(shut.StatusWord));
    // Charge has its own marker for a lost link, which is turned into the common one here so that
    // it prints "Charge -" and not "Charge 255 %".
    const std::string values[] = {
        Value("Vin", dev.Vin1, "V"),
        Value("Vout", dev.Vout1, "V"),
        Value("Fout", dev.Fout, "Hz", true),
        Value("Load", dev.Load1, "%"),
        BatteryVoltage(dev),
        Value("Charge", shut.Batcap == BATCAP_LINK_LOST ? VALUE_NOT_AVAILABLE : shut.Batcap, "%"),
        Value("Runtime", shut.Battime, "min"),
        Value("Temp", dev.Temperature, "C"),
    };
    line += " |";
    for (const std::string& v : values) line += " " + v;
    return line;
}
