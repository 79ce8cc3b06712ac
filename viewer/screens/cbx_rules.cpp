/*
 * Decides from a CBX system record what the views show, without touching a widget. The labels
 * start from a colour built out of warning and alarm bits, then run a table of rules in which a
 * later match replaces the text of an earlier one, and finally merge the colour of the state code.
 * States without data leave before that, so their alarm bits do not count. The module icon and the
 * power flow are likewise built by steps where later ones override earlier ones, so the order of
 * tables and tests is part of the result.
 */
#include "viewer/screens/cbx_rules.h"

#include "viewer/devices/record_bits.h"

#include <algorithm>
#include <span>

namespace {

// Byte offsets into SM_DEV; they have to follow the record when its layout changes.
constexpr int SYSTEM_ALARMS = 218; // CbxAlarms
constexpr int MODULES = 182;       // CbxModules: low byte at 182 + 2j, high byte after it
constexpr int CABINET_FIRST = 96;  // CbxCabinet i at 96 + 14i
constexpr int CABINET_SIZE = 14;
constexpr int TEXT_NO_DATA_STATE = 580;
constexpr int TEXT_NO_DATA_ALARM = 547;
// States 240 and 241 have text numbers of their own, as the formula in CbxStateText would give
// 1080 and 1081 for them.
constexpr int TEXT_STATE_240 = 618;
constexpr int TEXT_STATE_241 = 619;
constexpr BYTE STATE_NO_DATA = 0;
constexpr BYTE STATE_240 = 240;
constexpr BYTE STATE_241 = 241;
constexpr BYTE STATE_LOAD_ON_INVERTER = 2; // the code whose rule 1 asks for the output bit
constexpr BYTE STATE_BYPASS = 4;
constexpr BYTE STATE_WARNING = 6;

// byte.bit of a rule, the byte relative to the area the rules read.
struct BIT {
    int Byte;
    int Bit;
};
enum class WHEN {
    AnySet,
    Clear,       // the first bit is clear
    AllSet,      // every bit is set
    ClearAtMain, // the first bit is clear and the state code is 2
};
// Keep this a plain aggregate: brace initialisation then lets the arrays behind Bits live as long
// as the tables. With a constructor taking the list, Bits would point at arrays that are already
// gone.
struct ALARM_RULE {
    WHEN When;
    std::initializer_list<BIT> Bits;
    int Text;
};

// The system's rules on CbxAlarms (byte 0 is offset 218); the last that holds is shown.
const ALARM_RULE SYSTEM_RULES[] = {
    {WHEN::ClearAtMain, {{2, 3}}, 572},    {WHEN::AnySet, {{1, 0}, {0, 7}, {4, 0}, {4, 1}}, 571},
    {WHEN::Clear, {{3, 4}}, 570},          {WHEN::Clear, {{3, 2}}, 569},
    {WHEN::AnySet, {{3, 7}}, 568},         {WHEN::AnySet, {{5, 3}}, 567},
    {WHEN::AnySet, {{2, 4}}, 566},         {WHEN::AnySet, {{2, 5}}, 565},
    {WHEN::AnySet, {{1, 7}}, 548},         {WHEN::AnySet, {{1, 1}, {0, 5}, {0, 6}}, 573},
    {WHEN::AnySet, {{5, 4}}, 575},         {WHEN::AnySet, {{0, 1}}, 549},
    {WHEN::AnySet, {{0, 0}}, 574},         {WHEN::AnySet, {{4, 3}}, 546},
    {WHEN::AnySet, {{1, 6}}, 552},         {WHEN::Clear, {{3, 6}}, 564},
    {WHEN::Clear, {{0, 3}}, 563},          {WHEN::AnySet, {{4, 7}}, 562},
    {WHEN::Clear, {{2, 6}}, 561},          {WHEN::AnySet, {{2, 7}}, 560},
    {WHEN::AnySet, {{1, 2}, {0, 2}}, 553}, {WHEN::AnySet, {{1, 4}, {0, 4}}, 554},
    {WHEN::AnySet, {{3, 0}, {3, 1}}, 559}, {WHEN::AnySet, {{4, 6}}, 558},
    {WHEN::AnySet, {{4, 4}}, 557},         {WHEN::AllSet, {{1, 6}, {1, 2}}, 552},
    {WHEN::AnySet, {{1, 5}}, 550},         {WHEN::AnySet, {{4, 5}}, 556},
    {WHEN::AnySet, {{4, 2}}, 545},         {WHEN::AnySet, {{1, 3}}, 555},
};
// The same bits give the list's start colour in CbxSystem of alarm_list.cpp.
const BIT SYSTEM_WARNINGS[] = {{1, 0}, {1, 1}, {4, 3}, {0, 6}, {0, 7}};
const BIT SYSTEM_ALARM_BITS[] = {{1, 2}, {1, 3}, {4, 2}, {4, 4}, {4, 5}, {0, 2}, {0, 4}};

// A cabinet's rules on its alarm bytes +0 to +4.
const ALARM_RULE CABINET_RULES[] = {
    {WHEN::ClearAtMain, {{2, 3}}, 572},
    {WHEN::AnySet, {{1, 0}, {0, 7}}, 576},
    {WHEN::Clear, {{3, 4}}, 570},
    {WHEN::Clear, {{3, 2}}, 569},
    {WHEN::AnySet, {{3, 7}}, 568},
    {WHEN::AnySet, {{2, 4}}, 566},
    {WHEN::AnySet, {{2, 5}}, 565},
    {WHEN::AnySet, {{1, 7}}, 548},
    {WHEN::AnySet, {{1, 1}, {0, 5}, {0, 6}}, 577},
    {WHEN::AnySet, {{0, 1}}, 549},
    {WHEN::AnySet, {{0, 0}}, 574},
    {WHEN::AnySet, {{4, 1}}, 546},
    {WHEN::AnySet, {{1, 6}}, 552},
    {WHEN::Clear, {{3, 6}}, 564},
    {WHEN::Clear, {{0, 3}}, 563},
    {WHEN::Clear, {{2, 6}}, 561},
    {WHEN::AnySet, {{2, 7}}, 560},
    {WHEN::AnySet, {{1, 2}, {0, 2}}, 578},
    {WHEN::AnySet, {{1, 4}, {0, 4}}, 554},
    {WHEN::AnySet, {{3, 0}, {3, 1}}, 559},
    {WHEN::AnySet, {{4, 4}}, 557},
    {WHEN::AllSet, {{1, 6}, {1, 2}}, 552},
    {WHEN::AnySet, {{1, 5}}, 550},
    {WHEN::AnySet, {{4, 5}}, 556},
    {WHEN::AnySet, {{4, 7}}, 545},
    {WHEN::AnySet, {{1, 3}}, 579},
};
const BIT CABINET_WARNINGS[] = {{1, 0}, {1, 1}, {4, 1}, {0, 6}, {0, 7}};
const BIT CABINET_ALARM_BITS[] = {{1, 2}, {1, 3}, {4, 7}, {4, 4}, {4, 5}, {0, 2}, {0, 4}};

// The alarm bytes a set of rules reads, starting at a record offset.
struct AREA {
    // Held by reference, so an AREA must not outlive the record it was made for.
    const SM_DEV& Dev;
    int Base;
    // The call operator lets the area itself serve as the predicate of any_of and all_of.
    bool operator()(BIT b) const { return RecordBit(Dev, std::size_t(Base + b.Byte), b.Bit); }
    bool Any(std::span<const BIT> bits) const {
        return std::any_of(bits.begin(), bits.end(), *this);
    }
};

bool Holds(const AREA& a, const ALARM_RULE& r, BYTE state) {
    std::span<const BIT> bits(r.Bits.begin(), r.Bits.size());
    switch (r.When) {
    case WHEN::AnySet:
        return a.Any(bits);
    case WHEN::Clear:
        // Looks at the first bit alone; further bits in such a rule would be ignored.
        return !a(bits[0]);
    case WHEN::AllSet:
        // Lets a pair of bits outrank a single one. Bit 1.6 gives text 552, which 1.2 would
        // replace with 553 (578 for a cabinet); with both set, this later rule brings 552 back.
        return std::all_of(bits.begin(), bits.end(), a);
    case WHEN::ClearAtMain:
        return !a(bits[0]) && state == STATE_LOAD_ON_INVERTER;
    }
    // A new WHEN value without its own case ends here and its rule does not hold.
    return false;
}

// An empty result means that the state has data and the rules apply.
std::optional<STATE_LABELS> WithoutData(BYTE state) {
    switch (state) {
    case STATE_NO_DATA:
        return STATE_LABELS{TEXT_NO_DATA_STATE, TEXT_NO_DATA_ALARM, COLOR_NO_DATA};
    case STATE_240:
        return STATE_LABELS{TEXT_STATE_240, TEXT_NO_DATA_ALARM, COLOR_NO_DATA};
    case STATE_241:
        return STATE_LABELS{TEXT_STATE_241, TEXT_NO_DATA_ALARM, COLOR_NO_DATA};
    default:
        return std::nullopt;
    }
}

ARGB BitColors(const AREA& a, std::span<const BIT> warnings, std::span<const BIT> alarms) {
    ARGB c = COLOR_NORMAL;
    // Both groups are merged, so a warning bit and an alarm bit together leave the choice to
    // MergeStateColor.
    if (a.Any(warnings)) c = MergeStateColor(COLOR_WARNING, c);
    if (a.Any(alarms)) c = MergeStateColor(COLOR_ALARM, c);
    return c;
}

// The alarm rules in order, the last that holds kept; then the state code's own colour.
STATE_LABELS Labels(const AREA& a, std::span<const ALARM_RULE> rules, BYTE state, ARGB color) {
    STATE_LABELS labels{CbxStateText(state), 0, color};
    for (const ALARM_RULE& r : rules) {
        if (!Holds(a, r, state)) continue;
        // Overwritten by later matches, whereas the colour merged below stays. In state 2 with 2.3
        // and 3.4 clear and the other rules not holding, the text goes from 572 to 570 but the
        // warning remains merged.
        labels.AlarmText = r.Text;
        if (r.When == WHEN::ClearAtMain)
            labels.Color = MergeStateColor(COLOR_WARNING, labels.Color);
    }
    // These two state codes add a colour; other codes rely on the bits alone.
    if (state == STATE_BYPASS)
        labels.Color = MergeStateColor(COLOR_BYPASS, labels.Color);
    else if (state == STATE_WARNING)
        labels.Color = MergeStateColor(COLOR_WARNING, labels.Color);
    return labels;
}

bool IsCabinet(int cabinet) {
    return cabinet >= 0 && cabinet < 4;
}
AREA CabinetArea(const SM_DEV& dev, int cabinet) {
    // Cabinet 2 starts at 96 + 28 = 124. The index has to be checked with IsCabinet first.
    return {dev, CABINET_FIRST + CABINET_SIZE * cabinet};
}

} // namespace

int CbxStateText(BYTE code) {
    constexpr int LAST_LOW_CODE = 20;
    // Code 5 gives text 585, while code 21, the first of the high range, gives 861.
    return code <= LAST_LOW_CODE ? 580 + code : 840 + code;
}

STATE_LABELS CbxSystemLabels(const SM_DEV& dev) {
    BYTE state = dev.CbxSystemState;
    if (auto none = WithoutData(state)) return *none;
    AREA a{dev, SYSTEM_ALARMS};
    return Labels(a, SYSTEM_RULES, state, BitColors(a, SYSTEM_WARNINGS, SYSTEM_ALARM_BITS));
}

STATE_LABELS CbxCabinetLabels(const SM_DEV& dev, int cabinet) {
    // The state screen passes -1 while no cabinet is known. The dereference is valid because
    // STATE_NO_DATA has labels in WithoutData.
    if (!IsCabinet(cabinet)) return *WithoutData(STATE_NO_DATA);
    BYTE state = dev.CbxCabinetState[cabinet];
    if (auto none = WithoutData(state)) return *none;
    AREA a = CabinetArea(dev, cabinet);
    return Labels(a, CABINET_RULES, state, BitColors(a, CABINET_WARNINGS, CABINET_ALARM_BITS));
}

// Merges the same colours as the cabinet's labels but does not leave early for a state without
// data: there the bits are merged first and COLOR_NO_DATA on top.
ARGB CbxCabinetOutline(const SM_DEV& dev, int cabinet) {
    if (!IsCabinet(cabinet)) return COLOR_NO_DATA;
    AREA a = CabinetArea(dev, cabinet);
    ARGB c = BitColors(a, CABINET_WARNINGS, CABINET_ALARM_BITS);
    BYTE state = dev.CbxCabinetState[cabinet];
    // Repeats the colour effect of the ClearAtMain rule, because the rule table is not run here.
    if (!a({2, 3}) && state == STATE_LOAD_ON_INVERTER) c = MergeStateColor(COLOR_WARNING, c);
    if (state == STATE_BYPASS)
        c = MergeStateColor(COLOR_BYPASS, c);
    else if (state == STATE_WARNING)
        c = MergeStateColor(COLOR_WARNING, c);
    if (state == STATE_241 || state == STATE_NO_DATA) c = MergeStateColor(COLOR_NO_DATA, c);
    return c;
}

// The slot is not checked; 0 to 6 read bytes 182 to 195. The enum values are the returned picture
// numbers, so their order is fixed.
int ModuleStateIcon(const SM_DEV& dev, int slot) {
    enum { OK, WARNING, FAULT, COMMLOST, STANDBY, BYPASS, ACFAIL };
    BYTE low = RecordByte(dev, std::size_t(MODULES + 2 * slot));
    BYTE high = RecordByte(dev, std::size_t(MODULES + 2 * slot + 1));
    auto h = [high](int b) { return (high >> b) & 1; };
    if (h(7)) return -1;
    // From here a later match wins, which makes a lost link the strongest. A high byte of 0x08
    // gives STANDBY; with 0x04 in the low byte as well the result is FAULT.
    int icon = OK;
    if (h(3) && !h(0)) icon = STANDBY;
    if (h(2)) icon = BYPASS;
    if (h(1)) icon = ACFAIL;
    if ((low & 0x93) || h(4) || h(5)) icon = WARNING; // L.7, L.4, L.1, L.0
    if (low & 0x2C) icon = FAULT;                     // L.5, L.3, L.2
    if (h(6)) icon = COMMLOST;
    return icon;
}

ONLINE_FLOW CbxFlow(const SM_DEV& dev) {
    const FLOW_BLOCK shown{true, COLOR_NORMAL}, hidden{false, COLOR_NORMAL};
    // Filled by position, so the list depends on the member order of ONLINE_FLOW. The bypass
    // colour is set even while the block is hidden, which lets states 4 and 11 simply make it
    // visible.
    ONLINE_FLOW f{shown, shown, shown, shown, shown, {false, COLOR_BYPASS}, {}};
    BYTE s = dev.CbxSystemState;
    if (s == 0) {
        f = ONLINE_FLOW{hidden, hidden, hidden, hidden, hidden, hidden, {}};
        // This early return needs its own copy, as it does not reach the one at the end.
        f.BypassIn = f.Bypass;
        return f;
    }
    if (s == 1 || s == 3 || s == 16) f.Output.Visible = f.Inverter.Visible = false;
    if (s == 6) {
        f.Input.Visible = f.Rectifier.Visible = false;
        f.Battery.Color = f.Inverter.Color = f.Output.Color = COLOR_WARNING;
    }
    if (s == 4 || s == 11) {
        BYTE battery = RecordByte(dev, SYSTEM_ALARMS + 2);
        // Bits 2.3 and 2.0 decide: the battery goes when the first is set and the second clear,
        // and otherwise stays visible.
        if ((battery & 0x08) && !(battery & 0x01)) f.Battery.Visible = false;
        f.Output.Color = COLOR_BYPASS;
        f.Bypass.Visible = true;
        f.Inverter.Visible = false;
    }
    if (s == 2 || s == 10 || s == 12) {
        f.Bypass.Visible = false;
        f.Input = f.Rectifier = shown;
        f.Inverter.Visible = f.Battery.Visible = f.Output.Visible = false;
    }
    // Copied last, after the state tests have settled whether the bypass is visible.
    f.BypassIn = f.Bypass;
    return f;
}
