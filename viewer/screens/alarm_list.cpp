/*
 * Builds the list of alarm entries for a device record and carries it over to a list widget.
 * StandardAlarms picks the routine for the device type, and that routine turns bits or characters
 * at fixed record offsets into entries; CabinetAlarms does the same for one CBX cabinet. Inactive
 * conditions get entries too, because ApplyAlarmPass deletes an item only when it meets the item's
 * entry with Active false. ApplyAlarmPass walks the entries in order while the badge colour builds
 * up, so the order decides which colour a following item takes.
 */
#include "viewer/screens/alarm_list.h"

#include "common/config/device_type.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/state_colors.h"
#include "viewer/screens/cabinets.h"

#include <QListWidget>
#include <algorithm>
#include <initializer_list>
#include <map>

namespace {

// Holds the value of Key, so an item is found again without comparing its text.
constexpr int KEY_ROLE = Qt::UserRole;
constexpr int ITEM_FONT = 20;

// Offsets count from the start of SM_DEV, so moving or resizing a field in that record shifts what
// the numbers in this file read.
const BYTE* At(const SM_DEV& dev, int offset) {
    return reinterpret_cast<const BYTE*>(&dev) + offset;
}
// Bits count from the lowest bit of the first byte: n = 10 tests bit 2 of area[1].
bool TestBit(const BYTE* area, int n) {
    return area[n / 8] & (1 << (n % 8));
}
bool In(int slot, std::initializer_list<int> list) {
    return std::find(list.begin(), list.end(), slot) != list.end();
}

// One colour serves twice: it is merged into the badge while active and given to a new item.
ALARM_ENTRY Colored(int slot, bool active, ARGB color) {
    return {slot, 0, active, color, color, false};
}
// No merge, a normal item.
ALARM_ENTRY Plain(int slot, bool active) {
    // Such an entry leaves the badge colour alone but still raises its count.
    return {slot, 0, active, 0, COLOR_NORMAL, false};
}

using SLOT_MAP = std::map<int, int>;
int Mapped(const SLOT_MAP& map, int slot) {
    auto it = map.find(slot);
    return it == map.end() ? slot : it->second;
}

// count bits of the area at offset: bit j gives slot first + j, replaced through map.
void AddArea(ALARM_PASS& pass, const SM_DEV& dev, int offset, int count, int first, ARGB color,
             const SLOT_MAP& map = {}, std::initializer_list<int> passedOver = {}) {
    for (int j = 0; j < count; ++j) {
        int slot = first + j;
        // The test uses the slot before mapping. A slot passed over gets no entry, so a pass
        // neither adds nor deletes an item for it.
        if (In(slot, passedOver)) continue;
        pass.Entries.push_back(Colored(Mapped(map, slot), TestBit(At(dev, offset), j), color));
    }
}

// Entry i is bit (i mod 4) of byte offset + i div 4: the low nibbles of the state bytes.
bool NibbleBit(const SM_DEV& dev, int offset, int i) {
    // Entry 6 is bit 2 of the second byte; the high nibbles are not looked at.
    return At(dev, offset)[i / 4] & (1 << (i % 4));
}

bool AlternateTexts(const SM_DEV& dev) {
    return (At(dev, 338)[0] & 0x10) || (At(dev, 365)[0] & 0x80);
}

// Keys are slots as the bit position gives them, values the slots shown instead. With the state
// area starting at slot 207, key 215 is bit 8, the lowest bit of byte 417, and is shown as slot
// 168. The replacements lie outside the slot ranges of the areas, so no two entries of a pass end
// up with the same key.
const SLOT_MAP STATE_ALTERNATE = {{215, 168}, {217, 170}, {222, 175},
                                  {230, 183}, {250, 203}, {252, 205}};
// Keys count from slot 133, so 135 is bit 2 of byte 400. This map and ALARM_PLAIN agree on 137 and
// 144 and differ on 135 and 140.
const SLOT_MAP ALARM_ALTERNATE = {{135, 167}, {140, 172}, {137, 159}, {144, 166}};
const SLOT_MAP ALARM_PLAIN = {{135, 157}, {137, 159}, {138, 160},
                              {140, 162}, {142, 164}, {144, 166}};

void BinaryStatus(ALARM_PASS& pass, const SM_DEV& dev) {
    AddArea(pass, dev, 398, 8, 122, COLOR_WARNING);
}

void Morva(ALARM_PASS& pass, const SM_DEV& dev) {
    BinaryStatus(pass, dev);
    // The last decimal digit of the nominal code selects the slot set: 0 and 1 pass over two
    // slots, 2 and 3 remap five, and higher digits use the range from 207. A code of 23 gives
    // digit 3, so bit 65 (slot 76) is shown as slot 107.
    int digit = dev.NominalCode % 10;
    if (digit <= 3) {
        if (digit <= 1)
            AddArea(pass, dev, 416, 96, 11, COLOR_WARNING, {}, {76, 77});
        else
            AddArea(pass, dev, 416, 96, 11, COLOR_WARNING,
                    {{76, 107}, {77, 108}, {89, 120}, {90, 121}, {101, 132}});
        AddArea(pass, dev, 400, 24, 133, COLOR_ALARM);
        return;
    }
    bool alternate = AlternateTexts(dev);
    // Left empty without the alternate texts, so the states then keep slots 207 to 302.
    SLOT_MAP states;
    if (alternate) {
        states = STATE_ALTERNATE;
        states.insert({{265, 187},
                       {268, 190},
                       {269, 191},
                       {270, 192},
                       {271, 193},
                       {272, 194},
                       {275, 197},
                       {276, 198},
                       {278, 200},
                       {282, 204},
                       {297, 206}});
    }
    AddArea(pass, dev, 416, 96, 207, COLOR_WARNING, states);
    AddArea(pass, dev, 400, 24, 133, COLOR_ALARM, alternate ? ALARM_ALTERNATE : ALARM_PLAIN);
}

void MorvaLong(ALARM_PASS& pass, const SM_DEV& dev) {
    BinaryStatus(pass, dev);
    // 48 bits reach slot 254, which covers the keys of STATE_ALTERNATE; the further keys Morva
    // inserts start at 265 and are not needed. The alternate texts apply here without asking
    // AlternateTexts.
    AddArea(pass, dev, 416, 48, 207, COLOR_WARNING, STATE_ALTERNATE);
    AddArea(pass, dev, 400, 24, 133, COLOR_ALARM, ALARM_ALTERNATE);
}

void AsciiStates(ALARM_PASS& pass, const SM_DEV& dev, SCREEN_LAYOUT layout) {
    WORD sw = dev.UPSShutStatus.StatusWord;
    // Matters for slot 358 alone. While that bit is clear the entry is still pushed, which lets
    // ApplyAlarmPass remove its item.
    bool feedShown = layout != LAYOUT_OFFLINE && (sw & ST_BYPASS_FEED) && !(sw & ST_OUTPUT_OFF);
    for (int i = 0; i < 20; ++i) {
        int slot = 351 + i;
        bool active = NibbleBit(dev, 416, i);
        if (slot == 363 || (slot == 357 && layout == LAYOUT_OFFLINE)) continue;
        // The state line already says that the bypass supplies the load.
        if (slot == 358 && active && feedShown) continue;
        if (In(slot, {354, 355, 356, 357, 360, 361, 364}))
            pass.Entries.push_back(Plain(slot, active));
        else if (slot == 358)
            pass.Entries.push_back(Colored(slot, active, COLOR_BYPASS));
        else if (In(slot, {353, 362, 368, 369, 370}))
            pass.Entries.push_back(Colored(slot, active, COLOR_ALARM));
        else
            pass.Entries.push_back(Colored(slot, active, COLOR_WARNING));
    }
}

void KavorRecord(ALARM_PASS& pass, const SM_DEV& dev) {
    // 160 bits fill bytes 428 to 447. Bit 64 is the lowest bit of byte 436 and gives slot 448, the
    // first one in alarm colour.
    for (int j = 0; j < 160; ++j) {
        int slot = 384 + j;
        bool active = TestBit(At(dev, 428), j);
        if (slot < 400)
            pass.Entries.push_back(Plain(slot, active));
        else
            pass.Entries.push_back(Colored(slot, active, slot < 448 ? COLOR_WARNING : COLOR_ALARM));
    }
}

void Sts(ALARM_PASS& pass, const SM_DEV& dev) {
    // Twelve bytes with four entries each: slot 643 is i = 12, the lowest bit of byte 419.
    for (int i = 0; i < 48; ++i) {
        int slot = 631 + i;
        if (In(slot, {642, 652, 660, 675, 676, 677, 678})) continue;
        bool active = NibbleBit(dev, 416, i);
        if (In(slot, {631, 632, 635, 636, 643, 644, 646, 647, 667, 668, 669, 670, 673}))
            pass.Entries.push_back(Plain(slot, active));
        else
            pass.Entries.push_back(Colored(slot, active, COLOR_ALARM));
    }
}

void Dbx(ALARM_PASS& pass, const SM_DEV& dev) {
    for (int i = 0; i < 16; ++i) {
        int slot = 818 + i;
        // Slots from 826 on are passed over, so just bytes 416 and 417 count here.
        if (slot == 822 || slot >= 826) continue;
        ARGB color = In(slot, {819, 820, 821, 823}) ? COLOR_WARNING : COLOR_ALARM;
        pass.Entries.push_back(Colored(slot, NibbleBit(dev, 416, i), color));
    }
    // Ties a state character of a branch to the slot and colour that report it.
    struct BRANCH_STATE {
        int Slot;
        char State;
        ARGB Color;
    };
    const BRANCH_STATE states[] = {{836, '2', COLOR_WARNING},
                                   {837, '3', COLOR_WARNING},
                                   {834, '5', COLOR_ALARM},
                                   {835, '6', COLOR_ALARM}};
    for (int k = 0; k < 8; ++k)
        for (const BRANCH_STATE& s : states) {
            // A branch has one character, so at most one of its four entries is active and the
            // other three remove the item of an earlier state. A '5' in byte 422 gives slot 834
            // for branch 3; a character not in the table leaves the branch without an item.
            ALARM_ENTRY e = Colored(s.Slot, char(At(dev, 420)[k]) == s.State, s.Color);
            // Must be set before the push: it keeps the keys of the eight branches apart.
            e.Branch = k + 1;
            pass.Entries.push_back(e);
        }
}

// byte:bit of a CBX alarm area, as the merge lists name them.
struct BIT {
    int Byte, Bit;
};
ARGB MergeBits(ARGB color, const BYTE* area, ARGB with, std::initializer_list<BIT> bits) {
    // The first set bit is enough, since the whole list merges one and the same colour; with no
    // bit set the colour comes back unchanged.
    for (BIT b : bits)
        if (area[b.Byte] & (1 << b.Bit)) return MergeStateColor(with, color);
    return color;
}

// The 32 CBX alarm bits at area (texts 311-342). inverted: the merge of an inverted entry.
void CbxAlarmBits(ALARM_PASS& pass, const BYTE* area, ARGB invertedMerge) {
    for (int j = 0; j < 32; ++j) {
        int slot = 311 + j;
        if (slot == 338 || slot == 340) continue;
        bool set = TestBit(area, j);
        // These five conditions are active while their bit is clear, so an area of zeros lists
        // them. They are the bits that the Clear rules in cbx_rules.cpp test.
        if (In(slot, {314, 333, 337, 339, 341})) {
            pass.Entries.push_back({slot, 0, !set, invertedMerge, COLOR_WARNING, false});
            continue;
        }
        // Slots other than 327, 329 and 330 keep NewColor 0 and Follow true, so their items take
        // the badge colour reached at that point and change with it in later passes.
        ALARM_ENTRY e{slot, 0, set, 0, 0, !In(slot, {327, 329, 330})};
        if (slot == 327 || slot == 330) e.NewColor = COLOR_NORMAL;
        if (slot == 329) e.NewColor = COLOR_BYPASS;
        pass.Entries.push_back(e);
    }
}

ALARM_PASS CbxSystem(const SM_DEV& dev) {
    ALARM_PASS pass;
    const BYTE* a = dev.CbxAlarms;
    ARGB c = COLOR_NORMAL;
    c = MergeBits(c, a, COLOR_BYPASS, {{2, 2}});
    c = MergeBits(c, a, COLOR_NO_DATA, {{5, 0}, {5, 1}});
    c = MergeBits(c, a, COLOR_WARNING, {{1, 0}, {1, 1}, {4, 3}, {0, 6}, {0, 7}});
    c = MergeBits(c, a, COLOR_ALARM, {{1, 2}, {1, 3}, {4, 2}, {4, 4}, {4, 5}, {0, 2}, {0, 4}});
    // The colour is worked out from the bits beforehand because the entries below carry no merge.
    // The warning and alarm bits match SYSTEM_WARNINGS and SYSTEM_ALARM_BITS in cbx_rules.cpp;
    // keep them in step, or list and state line will differ in colour.
    pass.StartColor = c;
    CbxAlarmBits(pass, a, 0);
    for (int j = 32; j < 48; ++j) {
        int slot = 600 + (j - 32);
        bool own = In(slot, {610, 613, 614, 615});
        pass.Entries.push_back({slot, 0, TestBit(a, j), 0, own ? COLOR_NORMAL : 0, !own});
    }
    return pass;
}

} // namespace

ALARM_PASS StandardAlarms(const SM_DEV& dev, SCREEN_LAYOUT layout) {
    ALARM_PASS pass;
    bool sensor = dev.UPSShutStatus.StatusWord & ST_SENSOR_ALARM;
    ALARM_ENTRY common = Colored(872, sensor, COLOR_ALARM);
    switch (dev.DeviceType) {
    case DEVTYPE_MORVA:
        Morva(pass, dev);
        break;
    case DEVTYPE_MORVA_LONG:
        MorvaLong(pass, dev);
        break;
    case DEVTYPE_KELTA:
        AsciiStates(pass, dev, layout);
        AddArea(pass, dev, 428, 14, 873, COLOR_WARNING);
        break;
    case DEVTYPE_KAVOR:
        AsciiStates(pass, dev, layout);
        KavorRecord(pass, dev);
        break;
    case DEVTYPE_CBX:
        pass = CbxSystem(dev);
        break;
    case DEVTYPE_STS:
        Sts(pass, dev);
        break;
    case DEVTYPE_DBX:
        Dbx(pass, dev);
        break;
    default:
        break;
    }
    // Inserted after the switch because the CBX case replaces the whole pass. At the front, its
    // alarm colour is merged before the following entries read the badge colour.
    pass.Entries.insert(pass.Entries.begin(), common);
    return pass;
}

int CabinetOfOwnLetter(const SM_DEV& dev) {
    return CabinetWithLetter(dev, dev.CbxOwnCabinet);
}

ALARM_PASS CabinetAlarms(const SM_DEV& dev, bool cabinetOnline, int cabinet) {
    ALARM_PASS pass;
    if (!cabinetOnline || cabinet < 0 || cabinet > 3) {
        // This pass has no inactive entries to delete the earlier items with, so the list is
        // emptied instead.
        pass.ClearFirst = true;
        pass.Entries.push_back({345, 0, true, COLOR_NO_DATA, 0, false});
        return pass;
    }
    const BYTE* a = dev.CbxCabinet[cabinet].Alarms;
    ARGB c = COLOR_NORMAL;
    c = MergeBits(c, a, COLOR_BYPASS, {{2, 2}});
    c = MergeBits(c, a, COLOR_NO_DATA, {{4, 2}, {4, 3}});
    c = MergeBits(c, a, COLOR_WARNING, {{1, 0}, {1, 1}, {4, 1}, {0, 6}, {0, 7}});
    // Compared with the system's lists, bit 4.7 stands in place of 4.2 and, among the warnings,
    // 4.1 in place of 4.3.
    c = MergeBits(c, a, COLOR_ALARM, {{1, 2}, {1, 3}, {4, 7}, {4, 4}, {4, 5}, {0, 2}, {0, 4}});
    pass.StartColor = c;
    // Here a cleared inverted bit also colours the badge, while the system passes 0 and leaves it
    // alone.
    CbxAlarmBits(pass, a, COLOR_WARNING);
    // Starts at 33: bit 32 (4.0) is no alarm entry, and ShowCbxCabinets hides a cabinet that has
    // it set. Bit 34 gives slot 345, so the first pass after an offline one deletes or recolours
    // that item.
    for (int j = 33; j < 40; ++j)
        pass.Entries.push_back({343 + (j - 32), 0, TestBit(a, j), 0, 0, true});
    return pass;
}

namespace {

// The KAVOR record's bits 144-159 reach slots 528-543, which hold the device state texts
// ("Normal operation", "Overload" ...): those bits are named by their byte and bit instead.
constexpr int KAVOR_RECORD_FIRST = 384;
constexpr int STATE_TEXTS_FIRST = 528;
constexpr int KAVOR_RECORD_LAST = 543;

} // namespace

QString AlarmText(int slot, int branch) {
    // The range test knows nothing of the device type, so another family must not use slots 528 to
    // 543 for its own entries.
    if (slot >= STATE_TEXTS_FIRST && slot <= KAVOR_RECORD_LAST) {
        int bit = slot - KAVOR_RECORD_FIRST;
        // Slot 530 is record bit 146, byte 18 of the record, and reads "KAVOR alarm 446.2".
        return QString("KAVOR alarm %1.%2").arg(428 + bit / 8).arg(bit % 8);
    }
    return branch ? QString("%1 %2").arg(UiText(slot)).arg(branch) : UiText(slot);
}

namespace {

int Key(const ALARM_ENTRY& e) {
    // Branches run from 0 to 8 and fit below 16, so keys cannot overlap: slot 836 with branch 2
    // gives 13378.
    return e.Slot * 16 + e.Branch;
}

QListWidgetItem* FindEntry(QListWidget* box, int key) {
    for (int i = 0; i < box->count(); ++i)
        if (box->item(i)->data(KEY_ROLE).toInt() == key) return box->item(i);
    return nullptr;
}

} // namespace

ALARM_BADGE ApplyAlarmPass(QListWidget* box, const ALARM_PASS& pass) {
    if (pass.ClearFirst) box->clear();
    ALARM_BADGE badge{0, pass.StartColor};
    // Entries of one pass need distinct keys; with a repeated one, a later inactive entry would
    // delete the item that an earlier active one has just added.
    for (const ALARM_ENTRY& e : pass.Entries) {
        QListWidgetItem* item = FindEntry(box, Key(e));
        if (!e.Active) {
            // Deleting a QListWidgetItem also takes it out of its list, and deleting nullptr does
            // nothing.
            delete item;
            continue;
        }
        // Merged before the item is coloured, so an entry already sees its own contribution.
        if (e.Merge) badge.Color = MergeStateColor(e.Merge, badge.Color);
        ++badge.Count;
        if (item) {
            if (e.Follow) item->setForeground(ArgbColor(badge.Color));
            continue;
        }
        // Passing box appends the item at the end and makes the list its owner, so new alarms
        // stand below older ones.
        item = new QListWidgetItem(AlarmText(e.Slot, e.Branch), box);
        item->setData(KEY_ROLE, Key(e));
        item->setFont(PixelFont("Tahoma", ITEM_FONT));
        item->setForeground(ArgbColor(e.NewColor ? e.NewColor : badge.Color));
    }
    return badge;
}
