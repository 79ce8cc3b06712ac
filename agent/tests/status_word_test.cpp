/*
 * Checks how UpdateStatusWord turns a record's raw status bytes, a sensor alarm flag and the time
 * into the fields of UPSShutStatus. A table of raw bytes and expected words covers the rules that
 * differ by device type, one call for each row. The single tests after it mostly call the function
 * several times on one record with a later time, because the start, length and number of battery
 * periods depend on what earlier calls left there. Records come from Device and are new for each
 * row or test, so no state passes between them.
 */
#include "common/block/status_word.h"

#include "agent/tests/decoder_test_support.h"
#include "common/config/device_type.h"

#include <functional>

namespace {

// The time is handed in and not read from a clock, so expected start times and lengths are exact.
// It must not be 0, as a BatteryStartTime of 0 means that no battery period is running.
constexpr DWORD T0 = 1'700'000'000;

// A record of a type whose link is up.
std::unique_ptr<SM_DEV> Device(BYTE type) {
    auto dev = NewRecord();
    dev->DeviceType = type;
    // A power other than 0 is kept as it is, so NominalCode plays no part unless a test sets this
    // back to 0.
    dev->NompowerKVA = 10;
    return dev;
}

// Raw status bytes and bits -> the status word.
struct WordCase {
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* Name;
    BYTE Type;
    std::vector<EXPECT_FIELD> Raw; // written into the record first
    bool SensorAlarm;
    WORD Expected;
};

// Bytes set by the binary rows. The ASCII family must not take its state from them:
// ascii_binary_bytes_ignored sets S to 0x08 and expects 0.
const FIELD S = rec::Byte(398), A1 = rec::Byte(400), A2 = rec::Byte(401), X = rec::Byte(402);
// Byte 419 is read by both families with different meanings: 0x02 gives output off and charger
// failure on a binary type, but a running test on an ASCII type.
const FIELD B416 = rec::Byte(416), B417 = rec::Byte(417), B418 = rec::Byte(418),
            B419 = rec::Byte(419), B420 = rec::Byte(420);
// ASCII rows that look at another bit set this too, since a clear bit adds ST_OUTPUT_OFF to the
// word, as ascii_output_off shows.
constexpr BYTE OUTPUT_ON = 0x08; // byte 416 bit 3: the ASCII families' output is on

class StatusWordTable : public ::testing::TestWithParam<WordCase> {};

TEST_P(StatusWordTable, SummarisesTheRawStatus) {
    const WordCase& c = GetParam();
    auto dev = Device(c.Type);
    for (const auto& raw : c.Raw) WriteField(*dev, raw.Field, raw.Value);
    UpdateStatusWord(*dev, c.SensorAlarm, T0);
    EXPECT_EQ(dev->UPSShutStatus.StatusWord, c.Expected);
}

// Several rows pin down how bits combine. Low battery (0x10 in S) counts only along with on
// battery (0x08), so 0x18 gives both flags and 0x10 gives none. Bypass in S gives way to output
// off and imminent shutdown once X has 0x08. ASCII types take the low seven flag bits as they are,
// so 0x84 leaves 0x04. An STS ignores both battery sources but reports its sensor, while an
// unknown type ignores even the sensor alarm.
const WordCase WORD_CASES[] = {
    {"binary_quiet", DEVTYPE_MORVA, {}, false, 0},
    {"binary_overload", DEVTYPE_MORVA, {{S, 0x80}}, false, ST_OVERLOAD},
    {"binary_battery_and_low",
     DEVTYPE_MORVA_LONG,
     {{S, 0x18}},
     false,
     ST_ON_BATTERY | ST_LOW_BATTERY},
    {"binary_low_alone_is_not_low_battery", DEVTYPE_MORVA, {{S, 0x10}}, false, 0},
    {"binary_bypass_status", DEVTYPE_MORVA, {{S, 0x02}}, false, ST_ON_BYPASS},
    {"binary_bypass_alarm_400", DEVTYPE_MORVA, {{A1, 0x01}}, false, ST_ON_BYPASS},
    {"binary_bypass_alarm_401", DEVTYPE_MORVA, {{A2, 0x40}}, false, ST_ON_BYPASS},
    {"binary_bypass_with_output_stop",
     DEVTYPE_MORVA,
     {{S, 0x02}, {X, 0x08}},
     false,
     ST_OUTPUT_OFF | ST_SHUTDOWN_IMMINENT},
    {"binary_charger_state", DEVTYPE_MORVA, {{B419, 0x02}}, false, ST_OUTPUT_OFF | ST_CHARGER_FAIL},
    {"binary_charger_alarm", DEVTYPE_MORVA, {{X, 0x04}}, false, ST_OUTPUT_OFF | ST_CHARGER_FAIL},
    {"binary_battery_bad", DEVTYPE_MORVA, {{S, 0x40}}, false, ST_BATTERY_BAD},
    {"binary_bypass_bad", DEVTYPE_MORVA, {{S, 0x04}}, false, ST_BYPASS_BAD},
    {"binary_temperature", DEVTYPE_MORVA, {{X, 0x01}}, false, ST_TEMPERATURE},
    {"binary_imminent_bit4", DEVTYPE_MORVA, {{X, 0x10}}, false, ST_SHUTDOWN_IMMINENT},
    {"binary_imminent_bit7", DEVTYPE_MORVA, {{X, 0x80}}, false, ST_SHUTDOWN_IMMINENT},
    {"binary_fault_400", DEVTYPE_MORVA, {{A1, 0x04}}, false, ST_FAULT},
    {"binary_fault_401", DEVTYPE_MORVA, {{A2, 0x81}}, false, ST_FAULT},
    {"binary_fault_402", DEVTYPE_MORVA, {{X, 0x40}}, false, ST_FAULT},
    {"binary_output_bad", DEVTYPE_MORVA, {{B419, 0x05}}, false, ST_OUTPUT_BAD},
    {"binary_output_bad_needs_above_3", DEVTYPE_MORVA, {{B419, 0x01}}, false, 0},
    {"binary_sensor", DEVTYPE_MORVA, {{S, 0x08}}, true, ST_ON_BATTERY | ST_SENSOR_ALARM},
    {"ascii_flags_without_bit7",
     DEVTYPE_KAVOR,
     {{rec::StatusBits, 0x84}, {B416, OUTPUT_ON}},
     false,
     ST_ON_BATTERY},
    {"ascii_all_low_flags",
     DEVTYPE_KELTA,
     {{rec::StatusBits, 0x7F}, {B416, OUTPUT_ON}},
     false,
     0x7F},
    {"ascii_output_off", DEVTYPE_KAVOR, {}, false, ST_OUTPUT_OFF},
    {"ascii_battery_bad", DEVTYPE_KAVOR, {{B416, OUTPUT_ON}, {B418, 0x01}}, false, ST_BATTERY_BAD},
    {"ascii_bypass_bad", DEVTYPE_KAVOR, {{B416, OUTPUT_ON}, {B418, 0x08}}, false, ST_BYPASS_BAD},
    {"ascii_test", DEVTYPE_KAVOR, {{B416, OUTPUT_ON}, {B419, 0x02}}, false, ST_TEST},
    {"ascii_bypass_feed", DEVTYPE_KAVOR, {{B416, OUTPUT_ON}, {B417, 0x0C}}, false, ST_BYPASS_FEED},
    {"ascii_bypass_feed_needs_both", DEVTYPE_KAVOR, {{B416, OUTPUT_ON}, {B417, 0x04}}, false, 0},
    {"ascii_imminent",
     DEVTYPE_KAVOR,
     {{B416, OUTPUT_ON}, {B419, 0x04}},
     false,
     ST_SHUTDOWN_IMMINENT},
    {"ascii_fault", DEVTYPE_KAVOR, {{B416, OUTPUT_ON}, {B420, 0x08}}, false, ST_FAULT},
    {"ascii_temperature", DEVTYPE_KAVOR, {{B416, OUTPUT_ON}, {B420, 0x02}}, false, ST_TEMPERATURE},
    {"ascii_binary_bytes_ignored", DEVTYPE_KAVOR, {{B416, OUTPUT_ON}, {S, 0x08}}, false, 0},
    {"cbx_as_ascii",
     DEVTYPE_CBX,
     {{rec::StatusBits, 0x04}, {B416, OUTPUT_ON}},
     true,
     ST_ON_BATTERY | ST_SENSOR_ALARM},
    {"sts_never_on_battery", DEVTYPE_STS, {{rec::StatusBits, 0x04}, {S, 0x08}}, false, 0},
    {"sts_sensor", DEVTYPE_STS, {{rec::StatusBits, 0x04}}, true, ST_SENSOR_ALARM},
    {"dbx_sensor", DEVTYPE_DBX, {}, true, ST_SENSOR_ALARM},
    {"unknown_type", DEVTYPE_NONE, {{S, 0x08}, {rec::StatusBits, 0x04}}, true, 0},
};
// Names each test after its row, so a failure shows binary_overload and not an index.
INSTANTIATE_TEST_SUITE_P(Cases, StatusWordTable, ::testing::ValuesIn(WORD_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

// A charge of 255 stands for unknown and becomes 0xFFFF in Batcap, while 254 and below pass
// unchanged. Runtime is copied as it is, with 0 and 0xFFFF included.
TEST(StatusWord, BatteryChargeAndTime) {
    struct {
        WORD Charge, Runtime, Batcap;
    } cases[] = {{254, 35, 254}, {255, 35, 0xFFFF}, {0, 0xFFFF, 0}, {100, 0, 100}};
    for (const auto& c : cases) {
        auto dev = Device(DEVTYPE_KAVOR);
        dev->Charge = c.Charge;
        dev->Runtime = c.Runtime;
        UpdateStatusWord(*dev, false, T0);
        EXPECT_EQ(dev->UPSShutStatus.Batcap, c.Batcap) << c.Charge;
        EXPECT_EQ(dev->UPSShutStatus.Battime, c.Runtime) << c.Charge;
    }
}

TEST(StatusWord, LostLinkKeepsTheBitsAndMarksTheBatteryUnknown) {
    auto dev = Device(DEVTYPE_MORVA);
    WriteField(*dev, S, 0x08);
    dev->Charge = 80;
    dev->Runtime = 30;
    UpdateStatusWord(*dev, false, T0);
    // A second call 12 seconds on makes the counter nonzero, so that the 0 expected after the link
    // loss proves a reset.
    UpdateStatusWord(*dev, false, T0 + 12);
    ASSERT_EQ(dev->UPSShutStatus.SecondsOnBattery, 12);
    dev->CommStatus = COMM_TIMEOUT;
    WriteField(*dev, S, 0); // not looked at while the link is lost
    UpdateStatusWord(*dev, false, T0 + 20);
    // 0x8004 is the kept on-battery bit 0x04 plus the lost-link bit 0x8000. Batcap is 255 here
    // despite a Charge of 80, unlike the 0xFFFF given for an unknown charge on a working link. The
    // period ends but stays counted.
    ExpectFields(*dev, {{rec::StatusWord, 0x8004},
                        {rec::Batcap, 255},
                        {rec::Battime, 0xFFFF},
                        {rec::SecondsOnBattery, 0},
                        {rec::BatteryCount, 1}});
    EXPECT_EQ(dev->UPSShutStatus.BatteryStartTime, 0u);
}

// This status is not treated as a lost link: the raw bytes are still decoded and ST_COMM_LOST
// stays clear.
TEST(StatusWord, LinkStatus200StillHoldsData) {
    auto dev = Device(DEVTYPE_MORVA);
    dev->CommStatus = COMM_NO_DATA_LIMIT;
    WriteField(*dev, S, 0x08);
    UpdateStatusWord(*dev, false, T0);
    EXPECT_EQ(dev->UPSShutStatus.StatusWord, ST_ON_BATTERY);
}

TEST(StatusWord, ReturningLinkClearsCommLost) {
    auto dev = Device(DEVTYPE_MORVA);
    dev->CommStatus = COMM_TIMEOUT;
    UpdateStatusWord(*dev, false, T0);
    ASSERT_EQ(dev->UPSShutStatus.StatusWord, ST_COMM_LOST);
    dev->CommStatus = COMM_OK;
    UpdateStatusWord(*dev, false, T0 + 1);
    EXPECT_EQ(dev->UPSShutStatus.StatusWord, 0);
}

TEST(StatusWord, BatteryPeriodsAreCountedAndTimed) {
    auto dev = Device(DEVTYPE_MORVA);
    // A reference into the record, so each check sees the result of the latest call.
    auto& shut = dev->UPSShutStatus;
    const auto at = [&](BYTE status, DWORD now) {
        WriteField(*dev, S, status);
        UpdateStatusWord(*dev, false, now);
    };
    at(0x08, T0);
    EXPECT_EQ(shut.BatteryStartTime, T0);
    EXPECT_EQ(shut.BatteryCount, 1);
    EXPECT_EQ(shut.SecondsOnBattery, 0);
    at(0x08, T0 + 90);
    EXPECT_EQ(shut.BatteryStartTime, T0);
    EXPECT_EQ(shut.BatteryCount, 1);
    EXPECT_EQ(shut.SecondsOnBattery, 90);
    // Leaving battery clears the start and the seconds but not the count, which is why the period
    // at T0 + 200 is number 2.
    at(0x00, T0 + 100);
    EXPECT_EQ(shut.BatteryStartTime, 0u);
    EXPECT_EQ(shut.SecondsOnBattery, 0);
    at(0x08, T0 + 200);
    EXPECT_EQ(shut.BatteryStartTime, T0 + 200);
    EXPECT_EQ(shut.BatteryCount, 2);
    // A lost link ends the period; the next one counts anew.
    dev->CommStatus = COMM_REPEATED_ERRORS;
    // The raw byte still says on battery, yet the lost link closes the period begun at T0 + 200.
    // The return at T0 + 220 therefore opens a third one with its own start time.
    at(0x08, T0 + 210);
    dev->CommStatus = COMM_OK;
    at(0x08, T0 + 220);
    EXPECT_EQ(shut.BatteryStartTime, T0 + 220);
    EXPECT_EQ(shut.BatteryCount, 3);
}

TEST(StatusWord, SecondsOnBatteryIsASixteenBitDifference) {
    auto dev = Device(DEVTYPE_MORVA);
    WriteField(*dev, S, 0x08);
    UpdateStatusWord(*dev, false, T0);
    UpdateStatusWord(*dev, false, T0 + 70'000);
    // The difference is cut to 16 bits and not held at the maximum: 70,000 seconds read as 4,464.
    EXPECT_EQ(dev->UPSShutStatus.SecondsOnBattery, 70'000 - 65'536);
}

TEST(StatusWord, BinaryPowerFromTheNominalCodeWhenUnset) {
    struct {
        // The expected values match the code without its last digit, with 300 taken off in the
        // first row: 3104 gives 310 and then 10, while 2999 gives 299.
        WORD Code, Kva;
    } cases[] = {{3104, 10}, {1002, 100}, {2999, 299}};
    for (const auto& c : cases) {
        auto dev = Device(DEVTYPE_MORVA);
        // Undoes the 10 set by Device, as the code is used only when the power is 0.
        dev->NompowerKVA = 0;
        dev->NominalCode = c.Code;
        UpdateStatusWord(*dev, false, T0);
        EXPECT_EQ(dev->NompowerKVA, c.Kva) << c.Code;
    }
    auto dev = Device(DEVTYPE_MORVA);
    dev->NominalCode = 3104;
    // A power already known wins: 7 stays, though code 3104 would give 10.
    dev->NompowerKVA = 7;
    UpdateStatusWord(*dev, false, T0);
    EXPECT_EQ(dev->NompowerKVA, 7);
}

TEST(StatusWord, TerminatesTheStateMessage) {
    auto dev = Device(DEVTYPE_KAVOR);
    // Fills the text without any zero, so the one found at byte 851 must come from the update.
    std::memset(dev->CurrentStateText, 'x', sizeof dev->CurrentStateText);
    dev->CommStatus = COMM_TIMEOUT; // also on a lost link
    UpdateStatusWord(*dev, false, T0);
    EXPECT_EQ(ReadField(*dev, rec::Byte(851)), 0u);
}

} // namespace
