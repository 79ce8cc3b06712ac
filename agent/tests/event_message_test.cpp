/*
 * Checks how BuildEventMessage picks a message and expands its $ macros. The text comes from the
 * job of the event's table or group, falls back to the event's own text when the job has none, and
 * may get the name in front. The macro values come from globals: the block countdown, the device's
 * UPSShutStatus, INI and SensorAlarmMask. They must therefore be set before the call, as the
 * parameterised test does for each row.
 */
#include "agent/events/event_message.h"

#include "agent/events/ups_events.h"
#include "agent/tests/event_test_support.h"
#include "common/config/device_type.h"
#include "common/language_texts.h"

#include <ostream>
#include <string>

namespace {

// Cuts the value to the field and terminates it; "%s" keeps percent signs in a job message from
// being read as formats.
template <std::size_t N> void Set(char (&field)[N], const std::string& value) {
    std::snprintf(field, N, "%s", value.c_str());
}

class EventMessageTest : public EventTest {
  protected:
    void SetUp() override {
        EventTest::SetUp();
        ASSERT_EQ(AllocTexts(), 0);
        ASSERT_EQ(LoadTexts(TEXTS_WARDEN, 0), 0);
        Set(INI.System.Name, "Server room");
        Set(INI.System.Location, "Building 2");
        Set(INI.Sensor[0].Name, "Room");
        // Sensor 1 stays without a name; the sensor case uses bits 0 and 2 only.
        Set(INI.Sensor[2].Name, "Door");
        dev = &AddDevice(0, DEVTYPE_KAVOR);
        // A global that the tests change, so it is cleared before and after each one.
        SensorAlarmMask = 0;
    }
    void TearDown() override {
        SensorAlarmMask = 0;
        FreeText();
        EventTest::TearDown();
    }
    // The message of UPS event 2 of device 0 with the given job message.
    std::string Message(const std::string& job, bool prefix = false) {
        Set(INI.Jobs[EVENT_ON_BATTERY].Message, job);
        std::string text;
        BuildEventMessage(text, "UPS1", EVENT_ON_BATTERY, prefix, 0, NO_INDEX, false);
        return text;
    }

    SM_DEV* dev = nullptr;
};

struct MacroCase {
    const char* Job;
    // Seconds. 3725 is 1 h, 2 min and 5 s, so $SHUTTIME1 gives 01:02:05; 32767, the largest value
    // of the type, gives 09:06:07. Zero is a real countdown, while -1 expands to "?".
    std::int16_t Countdown;
    // Expanded by $REMTIME in seconds, 60 times the value: 12 gives 720. NA gives "?".
    WORD Battime;
    // Printed as it stands up to 254; 255 expands to "?" just as NA does.
    WORD Batcap;
    // One bit per sensor. 0b101 picks sensors 0 and 2, and each name gets a blank on both sides,
    // hence the two blanks between Room and Door.
    std::uint32_t Sensors;
    const char* Expected;
    // GoogleTest finds this through the argument's type and shows the job message for a case
    // instead of its raw bytes.
    friend void PrintTo(const MacroCase& c, std::ostream* out) { *out << '"' << c.Job << '"'; }
};

class MacroTest : public EventMessageTest, public testing::WithParamInterface<MacroCase> {};

} // namespace

TEST_P(MacroTest, ExpandsTheJobMessage) {
    const MacroCase& c = GetParam();
    SetBlockCountdown(c.Countdown);
    dev->UPSShutStatus.Battime = c.Battime;
    dev->UPSShutStatus.Batcap = c.Batcap;
    SensorAlarmMask = c.Sensors;
    EXPECT_EQ(Message(c.Job), c.Expected);
}

constexpr WORD NA = VALUE_NOT_AVAILABLE;

// A token runs from the dollar sign to the next blank or underscore and is recognised by how it
// begins. Whatever else stands in it is lost: "$NAME," drops the comma, "$SYSLOCATION" reads as
// $SYSLOC, and "$NAME$SYSNAME" gives only the first name. The blank is kept, while one underscore
// is dropped, so "$NAME_text" becomes "UPS1text" and "$NAME__x" becomes "UPS1_x". An unknown or
// lower-case token stays as written.
INSTANTIATE_TEST_SUITE_P(
    Tokens, MacroTest,
    testing::Values(MacroCase{"$NAME on battery, shutdown in $SHUTTIME1 s", 3725, NA, NA, 0,
                              "UPS1 on battery, shutdown in 01:02:05 s"},
                    MacroCase{"$NAME, at once", -1, NA, NA, 0, "UPS1 at once"},
                    MacroCase{"$NAME_text", -1, NA, NA, 0, "UPS1text"},
                    MacroCase{"$NAME__x", -1, NA, NA, 0, "UPS1_x"},
                    MacroCase{"$FOO stays", -1, NA, NA, 0, "$FOO stays"},
                    MacroCase{"$FOO_bar and $ alone, a$", -1, NA, NA, 0,
                              "$FOO_bar and $ alone, a$"},
                    MacroCase{"$name is not $NAME", -1, NA, NA, 0, "$name is not UPS1"},
                    MacroCase{"in $SHUTTIME s", 3725, NA, NA, 0, "in 3725 s"},
                    MacroCase{"in $SHUTTIME s", 0, NA, NA, 0, "in 0 s"},
                    MacroCase{"in $SHUTTIME/$SHUTTIME1", -1, NA, NA, 0, "in ?"},
                    MacroCase{"$SHUTTIME1 $STH $STM $STS", -1, NA, NA, 0, "? ? ? ?"},
                    MacroCase{"$STH h $STM m $STS s", 3725, NA, NA, 0, "1 h 2 m 5 s"},
                    MacroCase{"$STH:$STM", 3725, NA, NA, 0, "1"},
                    MacroCase{"$SHUTTIME1", 32767, NA, NA, 0, "09:06:07"},
                    MacroCase{"$SYSNAME in $SYSLOC_.", -1, NA, NA, 0, "Server room in Building 2."},
                    MacroCase{"$SYSNAMEX $SYSLOCATION", -1, NA, NA, 0, "Server room Building 2"},
                    MacroCase{"$REMTIME s, $REMCAP %", -1, 12, 85, 0, "720 s, 85 %"},
                    MacroCase{"$REMTIME s, $REMCAP %", -1, NA, 255, 0, "? s, ? %"},
                    MacroCase{"$REMCAP", -1, 0, 254, 0, "254"},
                    MacroCase{"alarm:$SENSORNAME.", -1, NA, NA, 0b101, "alarm: Room  Door "},
                    MacroCase{"alarm:$SENSORNAME", -1, NA, NA, 0, "alarm:"},
                    MacroCase{"$NAME$SYSNAME", -1, NA, NA, 0, "UPS1"}));

TEST_F(EventMessageTest, AnEmptyJobMessageTakesTheEventsText) {
    EXPECT_EQ(Message(""), Text(17));
    EXPECT_EQ(Message("", true), std::string("UPS1: ") + Text(17));
    // The prefix is added to a job's own message too, so a message that names the device shows the
    // name twice.
    EXPECT_EQ(Message("$NAME down", true), "UPS1: UPS1 down");
}

TEST_F(EventMessageTest, EachTableHasItsOwnJobsAndTexts) {
    Set(INI.JobsCBX[0].Message, "cbx $NAME");
    Set(INI.JobsSTS[3].Message, "sts $NAME");
    Set(INI.JobsDBX[35].Message, "dbx $NAME");
    AddDevice(1, DEVTYPE_CBX);
    AddDevice(2, DEVTYPE_STS);
    AddDevice(3, DEVTYPE_DBX);
    struct Case {
        int Device, Event;
        bool Cbx;
        std::string Expected;
    };
    // The device type selects the STS or DBX table, but a CBX device also has the ordinary UPS
    // table, so the flag decides: event 0 gives the CBX job with it and Text(15) without. Events
    // whose job is empty fall back to their table's text.
    for (const Case& c :
         {Case{1, 0, true, "cbx U"}, Case{1, 1, true, Text(186)}, Case{1, 0, false, Text(15)},
          Case{2, 3, false, "sts U"}, Case{2, 0, false, Text(197)}, Case{3, 35, false, "dbx U"},
          Case{3, 1, false, Text(200)}}) {
        std::string text;
        EXPECT_EQ(BuildEventMessage(text, "U", c.Event, false, c.Device, NO_INDEX, c.Cbx), 1);
        EXPECT_EQ(text, c.Expected) << c.Device << "/" << c.Event;
    }
}

TEST_F(EventMessageTest, AnEventWithoutTextGivesNone) {
    // Filled beforehand to show that the function empties the string when it returns 0.
    std::string text = "left over";
    EXPECT_EQ(BuildEventMessage(text, "UPS1", 30, false, 0, NO_INDEX, false), 0);
    EXPECT_EQ(text, "");
    // The CBX table of a device that is no CBX system has neither jobs nor texts.
    EXPECT_EQ(BuildEventMessage(text, "UPS1", 0, false, 0, NO_INDEX, true), 0);
}

TEST_F(EventMessageTest, GroupEventsUseTheGroupsMessagesAndName) {
    Set(INI.Group[3].Event[40].Job.Message, "$NAME: $REMTIME $REMCAP $NAME");
    std::string text;
    // Without a device there is no battery data, so $REMTIME and $REMCAP give "?", and $NAME is
    // the name passed in.
    EXPECT_EQ(BuildEventMessage(text, "Rack A", 40, false, NO_INDEX, 3, false), 1);
    EXPECT_EQ(text, "Rack A ? ? Rack A"); // the colon went with its token
    // Event 5 has no message of its own, so the fallback is made from its number in two digits,
    // here behind the prefix.
    EXPECT_EQ(BuildEventMessage(text, "Rack A", 5, true, NO_INDEX, 3, false), 1);
    EXPECT_EQ(text, "Rack A: Group event 05");
}

TEST_F(EventMessageTest, FreeTextIsExpandedAsItStands) {
    dev->UPSShutStatus.Batcap = 42;
    std::string text = "\"$NAME\" at $REMCAP_%";
    // With EVENT_FREE_TEXT the string is both input and output: it holds the template and is
    // replaced by the expansion.
    EXPECT_EQ(BuildEventMessage(text, "UPS1", EVENT_FREE_TEXT, false, 0, NO_INDEX, false), 1);
    EXPECT_EQ(text, "\"UPS1 at 42%"); // the closing quote belonged to the token
    text = "$NAME";
    EXPECT_EQ(BuildEventMessage(text, "Rack A", EVENT_FREE_TEXT, false, NO_INDEX, 3, false), 1);
    EXPECT_EQ(text, "Rack A");
}

TEST_F(EventMessageTest, ALongExpansionIsCutOnAWholeCharacter) {
    // 32 sensor names of 63 bytes, two-byte characters from the second byte on; byte 499 of
    // the text falls inside one of them.
    for (INI_SENSOR& sensor : INI.Sensor) {
        // One byte and 31 two-byte characters make 63 bytes.
        std::string name = "x";
        while (name.size() + 2 <= 63) name += "\xC3\xA9";
        Set(sensor.Name, name);
    }
    // With its two blanks a name takes 65 bytes, so the eighth starts at offset 456 and its
    // two-byte characters at 458, 460 and so on up to 498. A cut after 499 bytes would split the
    // one at 498, so the text has to end at 498 bytes.
    SensorAlarmMask = 0xFFFFFFFF;
    std::string text = Message("a$SENSORNAME");
    EXPECT_EQ(text.size(), EVENT_MESSAGE_SIZE - 2);
    EXPECT_EQ(text.substr(0, 5), "a x\xC3\xA9");
    // The last two bytes form a whole character, not a lone first half.
    EXPECT_EQ(text.substr(text.size() - 2), "\xC3\xA9");
}
