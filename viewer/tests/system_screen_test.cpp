/*
 * Checks the sensor panels and the parallel-group page in two layers. The first calls the
 * calculating functions directly with hand-built settings and records and compares colours, arcs,
 * maps, averages and states. The second writes ini files and device records, opens the viewer
 * window through a rig and reads labels, gauges and panels back by control name. The window tests
 * prepare the data, show the window, then change the live records and tick again, so an
 * expectation after a change holds only once a tick has run. Many window values are the same sums
 * as in the first layer, seen through the screen.
 */
#include "viewer_rig.h"

#include "gui/arc_gauge.h"
#include "gui/gui_texts.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"
#include "viewer/screens/group_page.h"
#include "viewer/screens/sensor_panels.h"

#include <QCheckBox>
#include <QLabel>

namespace viewer_test {
namespace {

// Temperature thresholds are stored as tenths of a degree plus 200, so 600 means 400 tenths or
// 40.0 degrees and 0 means -20.0. That offset lets an unsigned WORD hold a limit below zero.
// Humidity limits are plain percentages, and their defaults span the full range of 0 to 100.
INI_SENSOR Thresholds(WORD tempUp, WORD tempDown, BYTE humUp = 100, BYTE humDown = 0) {
    INI_SENSOR s{};
    s.TempThrUp = tempUp;
    s.TempThrDown = tempDown;
    s.HumThrUp = humUp;
    s.HumThrDown = humDown;
    return s;
}

TEST(SensorGauges, TemperatureColoursAndArcs) {
    const INI_SENSOR room = Thresholds(600, 200); // 40.0 and 0.0 degrees
    const INI_SENSOR wide = Thresholds(1200, 0);  // 100.0 and -20.0 degrees
    const INI_SENSOR cold = Thresholds(100, 0);   // -10.0 and -20.0: Up is negative
    const INI_SENSOR arctic = Thresholds(300, 0); // 10.0 and -20.0
    const struct {
        const INI_SENSOR* config;
        int tenths;
        ARGB color;
        int angle;
    } cases[] = {
        {&room, 253, COLOR_NORMAL, 250},
        {&room, 395, COLOR_WARNING, 278},
        {&room, 401, COLOR_ALARM, 280},
        {&room, 5, COLOR_WARNING, 200},
        {&room, -1, COLOR_ALARM, 200},
        {nullptr, -205, COLOR_ALARM, 160},
        {nullptr, 850, COLOR_ALARM, 360},
        {nullptr, -55, COLOR_NORMAL, 190},
        {nullptr, 800, COLOR_WARNING, 360},
        // Arcs stay within the gauge: far below -20.0, above 80.0 under a higher threshold.
        {&wide, 900, COLOR_NORMAL, 360},
        {&arctic, -450, COLOR_ALARM, 160},
        {&arctic, -195, COLOR_WARNING, 162},
        // A threshold below zero degrees compares as one.
        {&cold, -150, COLOR_NORMAL, 170},
        {&cold, -50, COLOR_ALARM, 190},
    };
    for (const auto& c : cases) {
        GAUGE g = SensorTemperatureGauge(c.config, c.tenths);
        EXPECT_EQ(g.Color, c.color) << c.tenths;
        EXPECT_EQ(g.Angle, c.angle) << c.tenths;
    }
}

// The humidity arc is 160 + 2 * percent, so 93 ends at 346, and values above 100 stop at 360. Only
// the arc is capped: 150 and 255 still alarm. Two points inside a limit is already a warning, as
// 93 under 95 and 22 over 20 show.
TEST(SensorGauges, HumidityColoursAndArcs) {
    const INI_SENSOR config = Thresholds(0, 0, 95, 20);
    const struct {
        const INI_SENSOR* config;
        int percent;
        ARGB color;
        int angle;
    } cases[] = {
        {&config, 97, COLOR_ALARM, 354},   {&config, 93, COLOR_WARNING, 346},
        {&config, 22, COLOR_WARNING, 204}, {&config, 19, COLOR_ALARM, 198},
        {&config, 50, COLOR_NORMAL, 260},  {nullptr, 100, COLOR_WARNING, 360},
        {nullptr, 255, COLOR_ALARM, 360},  {&config, 150, COLOR_ALARM, 360},
    };
    for (const auto& c : cases) {
        GAUGE g = SensorHumidityGauge(c.config, c.percent);
        EXPECT_EQ(g.Color, c.color) << c.percent;
        EXPECT_EQ(g.Angle, c.angle) << c.percent;
    }
}

// A zero tenth is dropped together with its point, so 300 reads "30". The case -5 guards the sign,
// which integer division by ten would lose because -5 / 10 is 0.
TEST(SensorGauges, TenthsAsPlainNumbers) {
    const std::pair<int, const char*> cases[] = {{235, "23.5"}, {-40, "-4"}, {300, "30"},
                                                 {-5, "-0.5"},  {0, "0"},    {-205, "-20.5"}};
    for (auto [tenths, text] : cases) EXPECT_EQ(TenthsText(tenths), text);
}

// The map has one place per sensor position, and each place holds the section number plus one so
// that 0 can mean no section.
TEST(SensorMap, HigherSectionWinsAndOnlyTheSelectedDevice) {
    auto ini = std::make_unique<INI_STRUCTURE>();
    auto entry = [&](int n, const char* name, BYTE device, BYTE position) {
        std::snprintf(ini->Sensor[n].Name, sizeof ini->Sensor[n].Name, "%s", name);
        ini->Sensor[n].IndexUPS = device;
        ini->Sensor[n].IndexSensor = position;
    };
    // Sections 0 and 5 both claim position 1 of device 2. The higher one wins, which leaves 5 + 1
    // = 6 in the first place.
    entry(0, "first", 2, 1);
    entry(5, "second", 2, 1);
    entry(3, "other device", 1, 2);
    entry(4, "bad position", 2, 7);
    entry(6, "", 2, 3); // unused entry
    entry(7, "six", 2, 6);
    // Section 7 at position 6 gives the closing 8. The section with position 7 is dropped because
    // it lies outside the six places, and the unnamed one leaves position 3 at 0.
    EXPECT_EQ(BuildSensorMap(*ini, 2), (SENSOR_MAP{6, 0, 0, 0, 0, 8}));
    EXPECT_EQ(BuildSensorMap(*ini, 1), (SENSOR_MAP{0, 4, 0, 0, 0, 0}));
    // IndexUPS is a single byte, so a device number this large can match no section and the map
    // has to stay empty.
    EXPECT_EQ(BuildSensorMap(*ini, 0xFFFE), SENSOR_MAP{});
    EXPECT_EQ(BuildSensorMap(*ini, 0xFFFF), SENSOR_MAP{});
}

// Records of a group's members, by device index.
struct MEMBERS {
    // Sized once and not resized afterwards, so the references that Add returns stay valid while
    // further members are added.
    std::vector<SM_DEV> records = std::vector<SM_DEV>(MAX_UPS);
    // The returned function captures this object and does not copy the records. The MEMBERS must
    // outlive it, and changes made to a record after the call are seen.
    DEVICE_LOOKUP Lookup() {
        return [this](int i) -> const SM_DEV* { return &records[std::size_t(i)]; };
    }
    // A group slot stores the device index plus one, with 0 for an empty slot. The default 0xFFFF
    // for runtime and charge means no reading, which keeps the member out of the autonomy but not
    // out of the load average.
    SM_DEV& Add(INI_GROUP& group, int slot, int index, WORD battime = 0xFFFF,
                WORD batcap = 0xFFFF) {
        group.UPS[slot] = WORD(index + 1);
        SM_DEV& d = records[std::size_t(index)];
        std::snprintf(d.Name, sizeof d.Name, "UPS %d", index + 1);
        d.DeviceType = 21;
        d.UPSShutStatus.Battime = battime;
        d.UPSShutStatus.Batcap = batcap;
        return d;
    }
};

// Sorted by runtime the members are 12, 25 and 40 minutes, and the redundancy level is the index
// into that order: level 1 can spare the weakest and yields 25 minutes with its 50 percent. A
// level of 3 or more leaves nobody, reported as 0xFFFF in both results. Slot 1 is empty on
// purpose: the autonomy skips gaps, whereas GroupLoads stops at one.
TEST(GroupAutonomy, TheWeakestMemberBeyondTheRedundancy) {
    const struct {
        BYTE level;
        WORD minutes, charge;
    } cases[] = {{0, 12, 30},         {1, 25, 50},         {2, 40, 80},
                 {3, 0xFFFF, 0xFFFF}, {8, 0xFFFF, 0xFFFF}, {255, 0xFFFF, 0xFFFF}};
    for (const auto& c : cases) {
        INI_GROUP group{};
        MEMBERS m;
        m.Add(group, 0, 0, 40, 80);
        m.Add(group, 2, 4, 12, 30);
        m.Add(group, 3, 7, 25, 50);
        group.RedundancyLevel = c.level;
        // Starting from 0 shows that the function itself writes 0xFFFF when no member is left.
        WORD minutes = 0, charge = 0;
        GroupAutonomy(group, m.Lookup(), minutes, charge);
        EXPECT_EQ(minutes, c.minutes) << int(c.level);
        EXPECT_EQ(charge, c.charge) << int(c.level);
    }
}

// At level 0 the shortest runtime wins, and the excluded members that have a runtime hold 5, 3 and
// 2 minutes. If one of them slipped through, the result would fall below 40.
TEST(GroupAutonomy, MembersWithoutRuntimeNameOrOfTypeTwentyFiveTakeNoPart) {
    INI_GROUP group{};
    MEMBERS m;
    m.Add(group, 0, 0, 40, 80);
    m.Add(group, 1, 1, 5, 0xFFFF);
    m.Add(group, 2, 2, 0xFFFF, 10);
    m.Add(group, 3, 3, 3, 10).DeviceType = 25;
    m.Add(group, 4, 4, 2, 10).Name[0] = 0;
    group.UPS[5] = 33; // no such device
    WORD minutes = 0, charge = 0;
    GroupAutonomy(group, m.Lookup(), minutes, charge);
    EXPECT_EQ(minutes, 40);
    EXPECT_EQ(charge, 80);
    // Eight usable members fill the list; the level 7 takes the strongest.
    INI_GROUP full{};
    MEMBERS all;
    // Runtimes fall from 80 to 10 while charges rise from 0 to 7, so the slots arrive in the
    // reverse of the sorted order. The expected charge of 0 proves that the charge comes from the
    // same member as the runtime; sorted separately, level 7 would give 7.
    for (int s = 0; s < 8; ++s) all.Add(full, s, s, WORD(80 - s * 10), WORD(s));
    full.RedundancyLevel = 7;
    GroupAutonomy(full, all.Lookup(), minutes, charge);
    EXPECT_EQ(minutes, 80);
    EXPECT_EQ(charge, 0);
}

// The loads 60, 70 and 80 add up to 210. With the switch off they are divided by the 3 members,
// giving 70. With it on the redundant ones are taken off the divisor, so 210 / (3 - 1) = 105. The
// last argument selects a single result instead of one per phase.
TEST(GroupLoads, AveragesWithTheSwitchAndWithoutADivisor) {
    INI_GROUP group{};
    MEMBERS m;
    m.Add(group, 0, 0).Load1 = 60;
    m.Add(group, 1, 1).Load1 = 70;
    m.Add(group, 2, 2).Load1 = 80;
    group.RedundancyLevel = 1;
    EXPECT_EQ(GroupLoads(group, m.Lookup(), false, true), std::vector<int>{70});
    EXPECT_EQ(GroupLoads(group, m.Lookup(), true, true), std::vector<int>{105});
    group.RedundancyLevel = 3; // no more members than the level: no divisor
    EXPECT_EQ(GroupLoads(group, m.Lookup(), true, true), std::nullopt);
    EXPECT_EQ(GroupLoads(group, m.Lookup(), false, true), std::vector<int>{70});
    group.UPS[1] = 0; // the walk ends at the first empty slot
    EXPECT_EQ(GroupLoads(group, m.Lookup(), false, true), std::vector<int>{60});
    // With the first slot empty the walk finds no member, so there is nothing to divide by even
    // with the switch off.
    group.UPS[0] = 0;
    EXPECT_EQ(GroupLoads(group, m.Lookup(), false, false), std::nullopt);
}

// Eight loads of 9000 sum to 72000, more than a WORD can hold, so the sum needs a wider type. The
// third phase adds 0 to 7, and 28 / 8 is cut to 3.
TEST(GroupLoads, SumsPastSixteenBitsPerPhase) {
    INI_GROUP group{};
    MEMBERS m;
    for (int s = 0; s < 8; ++s) {
        SM_DEV& d = m.Add(group, s, s);
        d.Load1 = 9000, d.Load2 = 10, d.Load3 = WORD(s);
    }
    EXPECT_EQ(GroupLoads(group, m.Lookup(), false, false), (std::vector<int>{9000, 10, 3}));
}

// Several status bits can be set at once and the order of the rules decides: lost communication,
// then fault or bad bypass, then battery operation, then low battery, then bypass. A bypass feed
// counts only on the on-line layout, and there a switched-off output takes precedence over it.
TEST(GroupMembers, StatePictureByTheFirstRuleThatHolds) {
    const struct {
        WORD sw;
        SCREEN_LAYOUT layout;
        int state;
    } cases[] = {
        {ST_COMM_LOST | ST_FAULT | ST_ON_BATTERY, LAYOUT_ONLINE, MODULE_COMMLOST},
        {ST_ON_BATTERY | ST_FAULT, LAYOUT_ONLINE, MODULE_FAULT},
        {ST_BYPASS_BAD | ST_LOW_BATTERY, LAYOUT_ONLINE, MODULE_FAULT},
        {ST_ON_BATTERY | ST_LOW_BATTERY, LAYOUT_ONLINE, MODULE_ACFAIL},
        {ST_LOW_BATTERY | ST_ON_BYPASS, LAYOUT_ONLINE, MODULE_WARNING},
        {ST_ON_BYPASS | ST_OUTPUT_OFF, LAYOUT_OFFLINE, MODULE_BYPASS},
        {ST_BYPASS_FEED, LAYOUT_ONLINE, MODULE_BYPASS},
        {ST_BYPASS_FEED, LAYOUT_OFFLINE, MODULE_OK},
        {ST_BYPASS_FEED | ST_OUTPUT_OFF, LAYOUT_ONLINE, MODULE_STANDBY},
        {ST_CHARGER_FAIL | ST_TEST, LAYOUT_ONLINE, MODULE_OK},
    };
    for (const auto& c : cases) EXPECT_EQ(MemberState(c.sw, c.layout), c.state) << c.sw;
}

// The window on the sample's one device with sensors and a group written for the test.
class SystemScreenTest : public ::testing::Test {
  protected:
    ArcGauge* Gauge(const char* name) { return rig.window->Control<ArcGauge>(name); }
    // Reads the control's own hidden flag, not isVisible, which would be false for a panel on a
    // page that is not open at the moment.
    bool Shown(const char* name) { return !rig.window->Control(name)->isHidden(); }
    ARGB FontColor(const char* name) {
        return rig.window->Control<QLabel>(name)->palette().color(QPalette::WindowText).rgba();
    }
    // Sensors count from 1 here but from 0 in the record. The temperature is stored as a 16-bit
    // two's complement number with the high byte first: -55 becomes 0xFFC9, thus FF then C9. A
    // value of -1 would give FF FF, the pattern the panels take for an unplugged sensor.
    static void SetSensor(SM_DEV& d, int k, BYTE kind, int tenths, BYTE value = 0) {
        SENSOR_DATA& s = d.SensorData[k - 1];
        s.State = kind;
        s.Value = value;
        s.Temperature[0] = BYTE(WORD(tenths) >> 8);
        s.Temperature[1] = BYTE(tenths);
    }
    // Marks every sensor absent, so that a test shows just the sensors it sets afterwards. The
    // reference is to the live record: later writes reach the screen at the next tick.
    SM_DEV& Device(BYTE type = 21) {
        rig.MakeAgentBlock();
        SM_DEV& d = rig.Answering(0, type);
        d.CommStatus = COMM_OK;
        d.IOConf = '4';
        d.UPSType = '3';
        for (SENSOR_DATA& s : d.SensorData) s.State = SENSOR_ABSENT;
        return d;
    }
    // Selects local device 0 and runs one refresh before returning, so the controls already
    // reflect the records set up beforehand.
    TMainVantor& Show() {
        rig.Open();
        rig.ClickLocal(0);
        rig.Tick();
        return *rig.window;
    }
    ViewerRig rig;
};

TEST_F(SystemScreenTest, SensorPanelsByKindWithNamesFromSensorIni) {
    SM_DEV& d = Device();
    SetSensor(d, 1, SENSOR_HUMIDITY, 253, 70);
    SetSensor(d, 2, SENSOR_HUMIDITY, -55, 40);
    SetSensor(d, 3, SENSOR_IN_OUT, 395, 0x02);
    // Sections 00 and 03 both describe sensor 1, and the later one must supply the thresholds as
    // well as the name: 70 percent alarms against its limit of 60 but would be normal against 95.
    // Sensor 2 has no section, so it falls back to a numbered name.
    rig.WriteFile("sensor.ini", "[Sensor_00]\nName=\"Old name\"\nIndexUPS=0\nIndexSensor=1\n"
                                "TempThrUp=600\nTempThrDown=200\nHumThrUp=95\nHumThrDown=20\n"
                                "[Sensor_03]\nName=\"Server room\"\nIndexUPS=0\nIndexSensor=1\n"
                                "TempThrUp=600\nTempThrDown=200\nHumThrUp=60\nHumThrDown=20\n"
                                "[Sensor_04]\nName=\"Rack\"\nIndexUPS=0\nIndexSensor=3\n"
                                "TempThrUp=600\nTempThrDown=200\n");
    TMainVantor& w = Show();
    rig.Click("ImageStandardSystem");
    EXPECT_TRUE(w.Control("PanelSystemSensor")->isVisible());
    EXPECT_EQ(Text(w, "LabelSensor1Name"), "Server room");
    EXPECT_EQ(Text(w, "LabelSensor2Name"), "Sensor 2");
    EXPECT_EQ(Text(w, "LabelSensor3Name"), "Rack");
    EXPECT_EQ(Text(w, "LabelSensor1Type"), UiText(621));
    EXPECT_EQ(Text(w, "LabelSensor3Type"), UiText(622));
    EXPECT_EQ(Text(w, "LabelSensor1TempValue"), "25.3");
    EXPECT_EQ(Text(w, "LabelSensor2TempValue"), "-5.5");
    EXPECT_EQ(Gauge("PieSensor2TempValue")->EndAngle(), 190);
    // Each humidity gauge its own sensor's value, against its own thresholds.
    EXPECT_EQ(Gauge("PieSensor1HumValue")->EndAngle(), 300);
    EXPECT_EQ(Gauge("PieSensor1HumValue")->Color(), ArgbColor(COLOR_ALARM));
    EXPECT_EQ(Gauge("PieSensor2HumValue")->EndAngle(), 240);
    EXPECT_EQ(Text(w, "LabelSensor2HumValue"), "40");
    EXPECT_EQ(Gauge("PieSensor3TempValue")->Color(), ArgbColor(COLOR_WARNING));
    EXPECT_TRUE(Shown("PanelSensor3InOut"));
    EXPECT_FALSE(Shown("PanelSensor3Hum"));
    // Value 0x02 has bit 1 set for the input and bit 0 clear for the output. The boxes are
    // disabled because they only display the state.
    EXPECT_TRUE(w.Control<QCheckBox>("SwitchSensor3Input")->isChecked());
    EXPECT_FALSE(w.Control<QCheckBox>("SwitchSensor3Output")->isChecked());
    EXPECT_FALSE(w.Control<QCheckBox>("SwitchSensor3Input")->isEnabled());
    EXPECT_TRUE(Shown("PanelSystemTabSensor"));
    EXPECT_TRUE(w.Control("PanelSystemTabSensor")->isEnabled());
    EXPECT_FALSE(Shown("PanelSystemTabSensorPlus")); // no sensor 4-6
    EXPECT_FALSE(Shown("PanelSensor4"));
    // The output follows bit 0 on the next refresh; an unplugged sensor hides its values.
    d.SensorData[2].Value = 0x01;
    // Both temperature bytes at FF mark the sensor as unplugged although its kind is unchanged, so
    // the type label changes and all three value panels disappear.
    d.SensorData[0].Temperature[0] = d.SensorData[0].Temperature[1] = 0xFF;
    rig.Tick();
    EXPECT_TRUE(w.Control<QCheckBox>("SwitchSensor3Output")->isChecked());
    EXPECT_FALSE(w.Control<QCheckBox>("SwitchSensor3Input")->isChecked());
    EXPECT_EQ(Text(w, "LabelSensor1Type"), UiText(547));
    for (const char* name : {"PanelSensor1Temp", "PanelSensor1Hum", "PanelSensor1InOut"})
        EXPECT_FALSE(Shown(name)) << name;
    // Plugged in again, it comes back.
    SetSensor(d, 1, SENSOR_HUMIDITY, 200, 50);
    rig.Tick();
    EXPECT_TRUE(Shown("PanelSensor1Temp"));
    EXPECT_TRUE(Shown("PanelSensor1Hum"));
    EXPECT_EQ(Text(w, "LabelSensor1Type"), UiText(621));
}

// Sensor 5 belongs to the second tab, which serves sensors 4 to 6. With none of the first three
// present, the first tab is disabled while the second is offered.
TEST_F(SystemScreenTest, SensorPlusTabAloneAndItsPictureSwaps) {
    SM_DEV& d = Device();
    SetSensor(d, 5, SENSOR_TEMPERATURE, 1200);
    TMainVantor& w = Show();
    EXPECT_FALSE(w.Control("PanelSystemTabSensor")->isEnabled());
    EXPECT_TRUE(Shown("PanelSystemTabSensorPlus"));
    EXPECT_EQ(Text(w, "LabelSensor5Type"), UiText(620));
    EXPECT_FALSE(Shown("PanelSensor5Hum"));
    EXPECT_FALSE(Shown("PanelSensor5InOut"));
    // 120.0 degrees is beyond the end of the scale, so the arc stops at 360 while the label still
    // gives the real value.
    EXPECT_EQ(Gauge("PieSensor5TempValue")->EndAngle(), 360);
    EXPECT_EQ(Text(w, "LabelSensor5TempValue"), "120");
    rig.Click("ImageStandardSystem");
    auto* plus = w.Control<PictureButton>("ImageSystemSensorPlus");
    // Pictures are compared as QImage because QPixmap has no comparison by content.
    QImage before = plus->Picture().toImage();
    rig.Click("ImageSystemSensorPlus");
    EXPECT_TRUE(w.Control("PanelSystemSensorPlus")->isVisible());
    EXPECT_FALSE(w.Control("PanelSystemSensor")->isVisible());
    EXPECT_NE(plus->Picture().toImage(), before);
    rig.Click("ImageSystemHome");
    EXPECT_EQ(plus->Picture().toImage(), before);
    EXPECT_EQ(w.Page(), PAGE_STANDARD);
}

class GroupPageTest : public SystemScreenTest {
  protected:
    // Each line in members has the form UPS_nn=device, where the device number is the index plus
    // one, as in the group record.
    void Group(const std::string& members, int level) {
        rig.WriteFile("group_00.ini", "[Common]\nName=\"Room A\"\nRedundancyLevel=" +
                                          std::to_string(level) + "\n[UPS]\n" + members);
    }
    // All three phases get the same load, so each phase gauge must show the same average.
    SM_DEV& Member(int index, WORD battime, WORD batcap, WORD load, WORD sw = 0) {
        SM_DEV& m = rig.Answering(index, 21, sw);
        m.UPSShutStatus.Battime = battime;
        m.UPSShutStatus.Batcap = batcap;
        m.Load1 = m.Load2 = m.Load3 = load;
        return m;
    }
};

TEST_F(GroupPageTest, MembersAutonomyAndLoads) {
    SM_DEV& d = Device();
    d.UPSShutStatus.Battime = 40, d.UPSShutStatus.Batcap = 80;
    d.Load1 = d.Load2 = d.Load3 = 60;
    // Each of these two has a second status bit that would choose another picture, so the window
    // is checked for the order of the rules too. The member with lost communication still counts
    // in the autonomy and the loads.
    Member(1, 12, 30, 70, ST_ON_BATTERY | ST_FAULT);
    Member(2, 25, 50, 80, ST_COMM_LOST | ST_ON_BYPASS);
    // Slot 3 is left out, and slot 4 names a device that was given no readings. Its panel is shown
    // all the same, but it adds nothing to the figures below.
    Group("UPS_00=1\nUPS_01=2\nUPS_02=3\nUPS_04=5\n", 1);
    TMainVantor& w = Show();
    EXPECT_TRUE(Shown("PanelSystemTabParallel"));
    rig.Click("ImageStandardSystem");
    rig.Click("ImageSystemParallel");
    EXPECT_TRUE(w.Control("PanelSystemParallel")->isVisible());
    EXPECT_EQ(Text(w, "LabelParallelGroupName"), "Room A");
    EXPECT_EQ(Text(w, "LabelUpsParallel1"), "UPS 1");
    for (int n : {1, 2, 3, 5}) EXPECT_TRUE(Shown(qPrintable(QString("PanelUpsParallel%1").arg(n))));
    for (int n : {4, 6, 7, 8})
        EXPECT_FALSE(Shown(qPrintable(QString("PanelUpsParallel%1").arg(n))));
    auto picture = [&](int n) {
        return w.Control<QLabel>(qPrintable(QString("ImageUpsParallel%1State").arg(n)))
            ->pixmap()
            .toImage();
    };
    EXPECT_EQ(picture(1), ModuleStatePicture(MODULE_OK).toImage());
    EXPECT_EQ(picture(2), ModuleStatePicture(MODULE_FAULT).toImage());
    EXPECT_EQ(picture(3), ModuleStatePicture(MODULE_COMMLOST).toImage());
    // Runtimes 12, 25 and 40 at level 1 give 25 minutes and that member's 50 percent. The
    // redundancy switch is still off here: it affects the loads, not the autonomy.
    EXPECT_EQ(Text(w, "LabelParallelAutonomy"), "0h 25m");
    EXPECT_EQ(FontColor("LabelParallelAutonomy"), COLOR_NORMAL);
    EXPECT_EQ(Text(w, "LabelParallelBattChargeValue"), "50%");
    EXPECT_EQ(Gauge("PieParallelBattChargeValue")->EndAngle(), 260);
    // Three layouts' gauges; the members up to the empty slot UPS_03 count.
    for (int n : {1, 2, 3}) EXPECT_TRUE(Shown(qPrintable(QString("PanelParallelLoad%1").arg(n))));
    // (60 + 70 + 80) / 3 = 70, and the arc ends at 160 + 2 * 70 = 300.
    EXPECT_EQ(Text(w, "LabelParallelLoad2Value"), "70%");
    EXPECT_EQ(Gauge("PieParallelLoad2Value")->EndAngle(), 300);
    w.Control<QCheckBox>("SwitchRedundancy")->setChecked(true);
    rig.Tick();
    // With the switch on the divisor is 3 - 1, so 210 / 2 = 105. The label shows the overload
    // while the arc stops at 360.
    EXPECT_EQ(Text(w, "LabelParallelLoad1Value"), "105%");
    EXPECT_EQ(Gauge("PieParallelLoad1Value")->EndAngle(), 360);
    EXPECT_EQ(Gauge("PieParallelLoad1Value")->Color(), ArgbColor(COLOR_WARNING));
    // Down to a five-minute member and too few members for the level.
    rig.Dev(1).UPSShutStatus.Battime = 5;
    // Without a runtime this member drops out, leaving 5 and 40. Level 1 passes over the 5, hence
    // the 40 minutes.
    rig.Dev(2).UPSShutStatus.Battime = 0xFFFF;
    rig.Tick();
    EXPECT_EQ(Text(w, "LabelParallelAutonomy"), "0h 40m");
    // Now the order is 3, 5, 40 and level 1 picks the 5, which is low enough for the alarm colour.
    rig.Dev(2).UPSShutStatus.Battime = 3;
    rig.Tick();
    EXPECT_EQ(Text(w, "LabelParallelAutonomy"), "0h 5m");
    EXPECT_EQ(FontColor("LabelParallelAutonomy"), COLOR_ALARM);
    // A missing charge excludes a member just as a missing runtime does. Only one member remains,
    // too few for level 1, so both panels are hidden.
    rig.Dev(0).UPSShutStatus.Batcap = 0xFFFF;
    rig.Dev(1).UPSShutStatus.Batcap = 0xFFFF;
    rig.Tick();
    EXPECT_FALSE(Shown("PanelParallelAutonomy"));
    EXPECT_FALSE(Shown("PanelParallelBattCharge"));
}

// Level 8 exceeds the two members, so no autonomy can be given and, with the switch on, no divisor
// is left for the loads. The load gauge stays in place with a dash and an arc of no length, which
// ends at its start of 160.
TEST_F(GroupPageTest, NoDivisorShowsEmptyLoadGaugesAndHighLevelsNoAutonomy) {
    SM_DEV& d = Device(17);
    d.IOConf = '1';
    d.UPSShutStatus.Battime = 40, d.UPSShutStatus.Batcap = 80;
    d.Load1 = 90;
    Member(1, 12, 30, 70);
    Group("UPS_00=1\nUPS_01=2\n", 8);
    TMainVantor& w = Show();
    w.Control<QCheckBox>("SwitchRedundancy")->setChecked(true);
    rig.Tick();
    EXPECT_FALSE(Shown("PanelParallelAutonomy"));
    EXPECT_FALSE(Shown("PanelParallelBattCharge"));
    EXPECT_TRUE(Shown("PanelParallelLoad1"));
    EXPECT_FALSE(Shown("PanelParallelLoad2")); // one phase: one gauge
    EXPECT_EQ(Text(w, "LabelParallelLoad1Value"), "-");
    EXPECT_EQ(Gauge("PieParallelLoad1Value")->EndAngle(), 160);
    // Switching off brings the plain average back: (90 + 70) / 2 = 80, whatever the level.
    w.Control<QCheckBox>("SwitchRedundancy")->setChecked(false);
    rig.Tick();
    EXPECT_EQ(Text(w, "LabelParallelLoad1Value"), "80%");
}

// The tab needs both conditions: the selected device must be listed in a group and its layout must
// be on-line. Each case breaks at most one of them.
TEST_F(GroupPageTest, ParallelTabOnlyForGroupMembersOnAnOnLineLayout) {
    const struct {
        const char* group;
        char upsType;
        bool shown;
    } cases[] = {
        {"[Common]\nName=\"A\"\n[UPS]\nUPS_00=1\n", '3', true},
        {"[Common]\nName=\"A\"\n[UPS]\nUPS_00=1\n", '1', false}, // off-line layout
        {"[Common]\nName=\"A\"\n[UPS]\nUPS_00=2\n", '3', false}, // another device's group
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        // A new rig per case, because the group file has to be written before the window opens and
        // nothing may carry over from the case before.
        ViewerRig one;
        one.WriteFile("group_00.ini", c.group);
        TMainVantor& w = one.ShowDevice(21, [&](SM_DEV& d) { d.UPSType = c.upsType; });
        EXPECT_EQ(!w.Control("PanelSystemTabParallel")->isHidden(), c.shown);
        EXPECT_EQ(w.Control("PanelSystemTabParallel")->isEnabled(), c.shown);
    }
}

} // namespace
} // namespace viewer_test
