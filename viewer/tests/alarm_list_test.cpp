/*
 * Checks how raw bits of a device record turn into alarm texts, colours and a badge, at two
 * levels. The window tests prepare an answering record with Device, set bits in it, let Show open
 * and refresh the window, and read the controls back with Items and Badge; a later change to the
 * record needs another rig.Tick() before it shows. The AlarmEntries tests call the alarm functions
 * directly on a zeroed SM_DEV and search the returned pass. Offsets are byte positions inside
 * SM_DEV, so moving a field there breaks these tests.
 */
#include "viewer_rig.h"

#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/state_colors.h"
#include "viewer/screens/alarm_list.h"

#include <QLabel>
#include <QListWidget>

namespace viewer_test {
namespace {

struct SHOWN {
    QString Text;
    ARGB Color;
    bool operator==(const SHOWN&) const = default;
};
void PrintTo(const SHOWN& s, std::ostream* os) {
    *os << s.Text.toStdString() << " " << std::hex << s.Color;
}

// Returns the rows in list order with their text colour, so a comparison with the expected vector
// checks order, wording and severity together.
std::vector<SHOWN> Items(TMainVantor& w) {
    std::vector<SHOWN> out;
    auto* box = w.Control<QListWidget>("ListBoxStandardAlarm");
    for (int i = 0; i < box->count(); ++i)
        out.push_back({box->item(i)->text(), box->item(i)->foreground().color().rgba()});
    return out;
}

// The badge as shown: its number, or "" while hidden, and its colour.
std::pair<QString, ARGB> Badge(TMainVantor& w) {
    auto* rect = w.Control<FlowBlock>("RectStandardNumberAlarm");
    if (rect->isHidden()) return {"", 0};
    return {Text(w, "LabelStandardNumberAlarm"), ColorArgb(rect->Color())};
}

// Counts bits from the byte at offset, lowest bit first, and may run past that byte: offset 428
// with bit 20 changes byte 430, bit 4 (20 / 8 = 2, 20 % 8 = 4). There is no range check, so offset
// + bit / 8 must lie inside SM_DEV.
void SetBit(SM_DEV& d, int offset, int bit, bool on = true) {
    auto* bytes = reinterpret_cast<BYTE*>(&d);
    if (on)
        bytes[offset + bit / 8] |= BYTE(1 << (bit % 8));
    else
        bytes[offset + bit / 8] &= BYTE(~(1 << (bit % 8)));
}

class AlarmListTest : public ::testing::Test {
  protected:
    // Creates the block before placing device 0 in it. The returned reference is the live record:
    // bits set through it before Show are seen by the first refresh.
    SM_DEV& Device(BYTE type, WORD sw = 0) {
        rig.MakeAgentBlock();
        SM_DEV& d = rig.Answering(0, type, sw);
        d.CommStatus = COMM_OK;
        return d;
    }
    TMainVantor& Show() {
        TMainVantor& w = rig.Open();
        rig.ClickLocal(0);
        rig.Tick();
        return w;
    }
    ViewerRig rig;
};

TEST_F(AlarmListTest, KavorRecordBitComesAndGoesWithItsBadge) {
    SM_DEV& d = Device(21);
    SetBit(d, 428, 20);
    TMainVantor& w = Show();
    // Record bits from byte 428 map to slot 384 + bit, so bit 20 gives text 404. The other tests
    // on this record use the same sum.
    EXPECT_EQ(Items(w), (std::vector<SHOWN>{{UiText(404), COLOR_WARNING}}));
    EXPECT_EQ(Badge(w), std::make_pair(QString("1"), COLOR_WARNING));
    SetBit(d, 428, 20, false);
    rig.Tick();
    EXPECT_TRUE(Items(w).empty());
    EXPECT_EQ(Badge(w).first, "");
    EXPECT_TRUE(w.Control("LabelStandardNumberAlarm")->isHidden() ||
                w.Control("RectStandardNumberAlarm")->isHidden());
}

// Unused slots read "-": each keeps its own item, and clearing one leaves the other.
TEST_F(AlarmListTest, TwoSlotsWithOneWordingKeepTheirOwnItems) {
    SM_DEV& d = Device(21);
    SetBit(d, 428, 151); // text 535
    SetBit(d, 428, 154); // text 538
    TMainVantor& w = Show();
    // Guards the premise: if the two texts differed, the test would no longer show that items are
    // told apart by slot and not by wording.
    ASSERT_EQ(UiText(535), UiText(538));
    EXPECT_EQ(Items(w).size(), 2u);
    SetBit(d, 428, 151, false);
    rig.Tick();
    EXPECT_EQ(Items(w).size(), 1u);
    EXPECT_EQ(Badge(w).first, "1");
}

// The record's last two bytes reach the slots of the device state texts: they never read as a
// state ("Normal operation", "Overload").
TEST_F(AlarmListTest, KavorRecordBitsOnStateTextSlotsNameTheirByteAndBit) {
    SM_DEV& d = Device(21);
    SetBit(d, 428, 144); // slot 528
    SetBit(d, 428, 159); // slot 543
    SetBit(d, 428, 143); // slot 527, a text of its own
    TMainVantor& w = Show();
    // Rows come in slot order, not in the order the bits were set. Bit 144 is byte 428 + 18 = 446,
    // bit 0; bit 159 is byte 428 + 19 = 447, bit 7; the fallback text is built from these numbers.
    EXPECT_EQ(Items(w), (std::vector<SHOWN>{{UiText(527), COLOR_ALARM},
                                            {"KAVOR alarm 446.0", COLOR_ALARM},
                                            {"KAVOR alarm 447.7", COLOR_ALARM}}));
    EXPECT_EQ(UiText(528), "Normal operation"); // the state text itself stays
}

// Bits whose meaning the status word and the STS and DBX events give read as that meaning;
// the others name their family, byte and bit.
TEST_F(AlarmListTest, BitsWithAKnownMeaningSayIt) {
    rig.Open(); // the texts
    const struct {
        BYTE type;
        WORD nominal;
        int byte, bit; // byte 0 with a DBX branch below
        int branch;
        const char* text;
    } cases[] = {
        {14, 3001, 398, 7, 0, "Overload"},
        {14, 3001, 398, 3, 0, "On battery"},
        {25, 0, 398, 2, 0, "Bypass supply fault"},
        {14, 3001, 400, 0, 0, "Load on bypass (400.0)"},
        {14, 3001, 402, 0, 0, "Over temperature"},
        {14, 3001, 419, 1, 0, "Charger fault, output off (419.1)"},
        {14, 3004, 419, 2, 0, "Output fault (419.2)"},
        {17, 0, 420, 2, 0, "Overload"},
        {17, 0, 429, 5, 0, "KELTA alarm 429.5"}, // the last record bit has a text too
        {21, 0, 417, 3, 0, "On bypass"},
        {21, 0, 419, 1, 0, "Battery test"},
        {30, 0, 416, 2, 0, "Load not supplied"},
        {30, 0, 423, 2, 0, "Source 2 alarm (423.2)"},
        {30, 0, 417, 3, 0, "Source 1 alarm (417.3)"},
        {31, 0, 417, 1, 0, "Unit warning"},
        {31, 0, 0, 0, 3, "Alarm on output 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh zeroed record for each case, so the bit under test is the only one set and the
        // exact comparison below also catches an unwanted second entry.
        SM_DEV d{};
        d.DeviceType = c.type;
        d.NominalCode = c.nominal;
        // A nonzero branch selects a character instead of a bit: branch 3 writes '5' to byte 420 +
        // 3 - 1 = 422. The row's byte and bit are ignored then.
        if (c.branch)
            reinterpret_cast<char*>(&d)[420 + c.branch - 1] = '5';
        else
            SetBit(d, c.byte, c.bit);
        QStringList shown;
        for (const ALARM_ENTRY& e : StandardAlarms(d, LAYOUT_ONLINE).Entries)
            if (e.Active) shown << AlarmText(e.Slot, e.Branch);
        EXPECT_EQ(shown, QStringList{c.text});
    }
}

TEST_F(AlarmListTest, SeverityMergesIntoTheBadgeAndItemsKeepTheirColours) {
    SM_DEV& d = Device(21, ST_SENSOR_ALARM);
    SetBit(d, 428, 0);   // text 384: normal, no merge
    SetBit(d, 428, 100); // text 484: red
    TMainVantor& w = Show();
    // The status word's sensor alarm comes first, ahead of the record bits, although its slot
    // number 872 is the highest of the three.
    EXPECT_EQ(Items(w), (std::vector<SHOWN>{{UiText(872), COLOR_ALARM},
                                            {UiText(384), COLOR_NORMAL},
                                            {UiText(484), COLOR_ALARM}}));
    // The normal-coloured entry still counts, which makes 3; it just does not affect the merged
    // colour, which stays at alarm.
    EXPECT_EQ(Badge(w), std::make_pair(QString("3"), COLOR_ALARM));
}

// Both ASCII families share the state entries; a type-21 device of kind '1' is off line.
TEST_F(AlarmListTest, OffLineLayoutPassesOverText357) {
    SM_DEV& d = Device(21);
    d.UPSType = '1';
    reinterpret_cast<BYTE*>(&d)[417] = 0x04; // i = 6: text 357
    TMainVantor& w = Show();
    ASSERT_TRUE(w.Control("PanelStandardOffLine")->isVisible());
    EXPECT_TRUE(Items(w).empty());
    EXPECT_EQ(Badge(w).first, "");
}

// Counterpart of the off-line test: the same byte value is listed here, and even an entry of
// normal severity gets a badge.
TEST_F(AlarmListTest, OnLineLayoutShowsText357AsNormal) {
    SM_DEV& d = Device(17);
    reinterpret_cast<BYTE*>(&d)[417] = 0x04;
    TMainVantor& w = Show();
    EXPECT_EQ(Items(w), (std::vector<SHOWN>{{UiText(357), COLOR_NORMAL}}));
    EXPECT_EQ(Badge(w), std::make_pair(QString("1"), COLOR_NORMAL));
}

// The entries of one pass, read without the window (families the screens of other pages
// show).
std::vector<std::pair<int, bool>> Active(const ALARM_PASS& pass) {
    // Packs slot and branch into one number, unique while the branch stays below 16: slot 834,
    // branch 3 gives 834 * 16 + 3 = 13347. Inactive entries are left out.
    std::vector<std::pair<int, bool>> out;
    for (const ALARM_ENTRY& e : pass.Entries)
        if (e.Active) out.push_back({e.Slot * 16 + e.Branch, true});
    return out;
}
// An entry that has a branch is found only when the caller names it, since the default asks for
// branch 0.
bool HasActive(const ALARM_PASS& pass, int slot, int branch = 0) {
    for (const ALARM_ENTRY& e : pass.Entries)
        if (e.Active && e.Slot == slot && e.Branch == branch) return true;
    return false;
}
// Ignores Active on purpose: it tells a slot the pass leaves out from one it carries as inactive.
// An inactive entry would satisfy a negated HasActive but not a negated Listed.
bool Listed(const ALARM_PASS& pass, int slot) {
    for (const ALARM_ENTRY& e : pass.Entries)
        if (e.Slot == slot) return true;
    return false;
}

TEST(AlarmEntries, BinaryFamilyTextsByNominalCodeAndAlternateFlags) {
    SM_DEV d{};
    d.DeviceType = 14;
    d.NominalCode = 3004;
    // Bit 8 from byte 416 is byte 417, bit 0. With the flag at byte 365, bit 7 set as well, the
    // pass carries slot 168 and does not mention 215 even as inactive.
    SetBit(d, 416, 8);
    SetBit(d, 365, 7);
    ALARM_PASS pass = StandardAlarms(d, LAYOUT_ONLINE);
    EXPECT_TRUE(HasActive(pass, 168));
    EXPECT_FALSE(Listed(pass, 215));

    SM_DEV low{};
    low.DeviceType = 14;
    low.NominalCode = 1001; // last digit 1: bits 65 and 66 passed over
    // Bit 65 is byte 424, bit 1. The record stays the same below and only the nominal code
    // changes: 1001 yields no active entry, 1002 turns the same bit into slot 107.
    SetBit(low, 416, 65);
    ALARM_PASS plain = StandardAlarms(low, LAYOUT_ONLINE);
    EXPECT_FALSE(Listed(plain, 76));
    EXPECT_TRUE(Active(plain).empty());
    low.NominalCode = 1002; // last digit 2: replaced
    EXPECT_TRUE(HasActive(StandardAlarms(low, LAYOUT_ONLINE), 107));
}

TEST(AlarmEntries, DbxBranchStatesNameTheirBranch) {
    SM_DEV d{};
    d.DeviceType = 31;
    reinterpret_cast<BYTE*>(&d)[422] = '5';
    ALARM_PASS pass = StandardAlarms(d, LAYOUT_ONLINE);
    ASSERT_EQ(Active(pass).size(), 1u);
    EXPECT_TRUE(HasActive(pass, 834, 3));
    EXPECT_EQ(AlarmText(834, 3), UiText(834) + " 3");
}

TEST(AlarmEntries, CbxInvertedBitsAndTheOfflineCabinet) {
    SM_DEV d{};
    d.DeviceType = 24;
    ALARM_PASS pass = StandardAlarms(d, LAYOUT_ONLINE);
    EXPECT_TRUE(HasActive(pass, 314)); // active while its bit is clear
    SetBit(d, 218, 3);
    EXPECT_FALSE(HasActive(StandardAlarms(d, LAYOUT_ONLINE), 314));

    QListWidget box;
    // A stray row proves that the pass for an offline cabinet clears what the list held: exactly
    // one row must remain, the no-data text.
    box.addItem("left from another cabinet");
    ALARM_BADGE badge = ApplyAlarmPass(&box, CabinetAlarms(d, false, 0));
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(box.item(0)->text(), UiText(345));
    EXPECT_EQ(box.item(0)->foreground().color().rgba(), COLOR_NO_DATA);
    EXPECT_EQ(badge.Count, 1);
    EXPECT_EQ(badge.Color, COLOR_NO_DATA);
}

TEST(AlarmEntries, CabinetSearchStaysWithinTheFourEntries) {
    SM_DEV d{};
    d.CbxOwnCabinet = 'C';
    for (int i = 0; i < 4; ++i) d.CbxCabinet[i].Letter = char('A' + i);
    EXPECT_EQ(CabinetOfOwnLetter(d), 2);
    // The letter after the last entry: the search must end with -1 and not read a fifth cabinet.
    d.CbxOwnCabinet = 'E';
    EXPECT_EQ(CabinetOfOwnLetter(d), -1);
}

TEST(AlarmEntries, StsPassesOverItsUnusedTexts) {
    SM_DEV d{};
    d.DeviceType = 30;
    // Sets the four low bits in each of bytes 416 to 427, 48 bits in all. The expected count of 41
    // therefore also fails if a slot is newly passed over or added.
    std::memset(reinterpret_cast<BYTE*>(&d) + 416, 0x0F, 12);
    ALARM_PASS pass = StandardAlarms(d, LAYOUT_ONLINE);
    for (int slot : {642, 652, 660, 675, 678}) EXPECT_FALSE(Listed(pass, slot)) << slot;
    EXPECT_EQ(Active(pass).size(), 41u);
}

} // namespace
} // namespace viewer_test
