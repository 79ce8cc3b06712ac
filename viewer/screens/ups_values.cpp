/*
 * Turns the raw words of a device record into display texts, gauge angles, chart bars and state
 * colours. The record's own fields and the CBX system block are each gathered into one MEASURES,
 * so the same formatting serves both. UpdateUpsValues and UpdateCbxSystemValues are the two entry
 * points for this: they write texts and colours into the caller's item and return the remaining
 * values. Both set the same colour fields, so for a shared item the later call decides.
 * UpdateUpsValues can also change the record, by storing an estimated current in it.
 */
#include "viewer/screens/ups_values.h"

#include "common/config/device_type.h"

#include <algorithm>

namespace {

constexpr WORD ABSENT = 0xFFFF;
constexpr int SIGN_WORD = 298; // binary families: 0 while the battery discharges

// The measurements both sources give, in record order.
struct MEASURES {
    // Both builders fill this by position, and nearly all members are WORDs, so reordering them
    // here without changing both builders would compile and show wrong values.
    WORD Vin[3], Iin[3], Fin, Vout[3], Iout[3], Ioutpk[3], Load[3], Fout, Vbypass[3], Fbypass;
    WORD Vbat, Ibat, Battime, Batcap, NompowerKVA, NompowerKW, NomVbat, NomVout;
};

MEASURES DeviceMeasures(const SM_DEV& d) {
    return {{d.Vin1, d.Vin2, d.Vin3},
            {d.Iin1, d.Iin2, d.Iin3},
            d.Fin,
            {d.Vout1, d.Vout2, d.Vout3},
            {d.Iout1, d.Iout2, d.Iout3},
            {d.Ioutpk1, d.Ioutpk2, d.Ioutpk3},
            {d.Load1, d.Load2, d.Load3},
            d.Fout,
            {d.Vbypass1, d.Vbypass2, d.Vbypass3},
            d.Fbypass,
            d.Vbat,
            d.Ibat,
            d.UPSShutStatus.Battime,
            d.UPSShutStatus.Batcap,
            d.NompowerKVA,
            d.NompowerKW,
            d.NomVbat,
            d.NomVout};
}

// CbxSystemValues starts at record offset 556.
WORD Cbx(const SM_DEV& d, int offset) {
    // Offsets are in bytes and the array is in words: 604 gives index 24. The offset must be even
    // and not below 556.
    return d.CbxSystemValues[(offset - 556) / 2];
}

MEASURES CbxMeasures(const SM_DEV& d) {
    auto c = [&d](int offset) { return Cbx(d, offset); };
    // The offsets follow the member order, not the block order: the peak currents at 588 come
    // before the loads at 582. The nominal values are taken from the record itself.
    return {{c(556), c(558), c(560)},
            {c(562), c(564), c(566)},
            c(568),
            {c(570), c(572), c(574)},
            {c(576), c(578), c(580)},
            {c(588), c(590), c(592)},
            {c(582), c(584), c(586)},
            c(594),
            {c(606), c(608), c(610)},
            c(612),
            c(600),
            c(602),
            c(596),
            c(598),
            d.NompowerKVA,
            d.NompowerKW,
            d.NomVbat,
            d.NomVout};
}

QString Whole(WORD v) {
    return QString::number(v);
}
QString Tenths(WORD v) {
    // The word counts tenths: 498 becomes "49.8".
    return QString::asprintf("%.1f", v * 0.1);
}

// Everything but the battery values, whose format depends on the device type.
void WriteTexts(const MEASURES& m, TUPSData& item, UNBOUND_VALUES& out) {
    QString* vin[] = {&item.Vin1, &item.Vin2, &item.Vin3};
    QString* iin[] = {&item.Iin1, &item.Iin2, &item.Iin3};
    QString* vout[] = {&item.Vout1, &item.Vout2, &item.Vout3};
    QString* iout[] = {&item.Iout1, &item.Iout2, &item.Iout3};
    QString* ioutpk[] = {&item.Ioutpk1, &item.Ioutpk2, &item.Ioutpk3};
    QString* load[] = {&item.Load1, &item.Load2, &item.Load3};
    int* angle[] = {&item.LoadAngle1, &item.LoadAngle2, &item.LoadAngle3};
    QString* vbypass[] = {&item.Vbypass1, &item.Vbypass2, &item.Vbypass3};
    for (int n = 0; n < 3; ++n) {
        *vin[n] = Whole(m.Vin[n]);
        *iin[n] = Tenths(m.Iin[n]);
        *vout[n] = Whole(m.Vout[n]);
        *iout[n] = Tenths(m.Iout[n]);
        *ioutpk[n] = Tenths(m.Ioutpk[n]);
        *load[n] = Whole(m.Load[n]);
        // The gauge goes out whole, while the item receives just its angle.
        out.Loads[n] = LoadGauge(m.Load[n]);
        *angle[n] = out.Loads[n].Angle;
        *vbypass[n] = Whole(m.Vbypass[n]);
    }
    item.Fin = Tenths(m.Fin);
    item.Fout = Tenths(m.Fout);
    item.Fbypass = Tenths(m.Fbypass);
    // Minutes are split into hours and minutes: 135 gives "2h 15m".
    item.Battime = QString::asprintf("%dh %dm", m.Battime / 60, m.Battime % 60);
    // Fewer than 5 minutes left is an alarm, and so is 0.
    out.AutonomyColor = m.Battime < 5 ? COLOR_ALARM : COLOR_NORMAL;
    item.Batcap = Whole(m.Batcap);
    // Two angle units per percent from the empty mark, bounded so that an oversized word cannot
    // run off the gauge.
    item.BatcapAngle = BoundedAngle(2 * m.Batcap + GAUGE_EMPTY);
    item.NompowerKVA = Whole(m.NompowerKVA);
    item.NompowerKW = Whole(m.NompowerKW);
    item.NomVbat = Whole(m.NomVbat);
    item.NomVout = Whole(m.NomVout);
}

// Lists the highest phase first: a count of 3 with bypass gives Vby3, Vby2, Vby1. The count must
// not exceed 3, the size of the arrays.
std::vector<CHART_BAR> InputBars(const MEASURES& m, bool bypass, int count) {
    const WORD* v = bypass ? m.Vbypass : m.Vin;
    std::vector<CHART_BAR> bars;
    for (int n = count; n >= 1; --n)
        bars.push_back({QString("%1%2").arg(bypass ? "Vby" : "Vin").arg(n), v[n - 1]});
    return bars;
}

// A current the device does not give is estimated from the nominal power and the load.
void EstimateIout1(SM_DEV& d) {
    // A current the device reports is kept, and a zero voltage would divide by zero below.
    if (d.Iout1 != 0 || d.Vout1 == 0) return;
    if (d.NompowerKVA == ABSENT || d.Load1 == ABSENT || d.Vout1 == ABSENT) return;
    // Widened to 32 bits because the product overflows a WORD. With 10000, a load of 50 and 230
    // volts, 500000 / 2300 gives 217, shown as "21.7".
    std::uint32_t estimate = std::uint32_t(d.NompowerKVA) * d.Load1 / (std::uint32_t(d.Vout1) * 10);
    // Capped one below 0xFFFF, so an estimate cannot be mistaken for an absent value.
    d.Iout1 = static_cast<WORD>(std::min<std::uint32_t>(estimate, 0xFFFE));
}

void UpsStateColors(WORD sw, SCREEN_LAYOUT layout, TUPSData& item) {
    // Without communication the other bits are not evaluated, and all five states show no data.
    if (sw & ST_COMM_LOST) {
        item.ColorOutputState = item.ColorInputState = item.ColorBatteryState =
            item.ColorBypassState = item.ColorSystemState = COLOR_NO_DATA;
        return;
    }
    bool feed = (sw & ST_BYPASS_FEED) && !(sw & ST_OUTPUT_OFF);
    item.ColorOutputState = COLOR_NORMAL;
    // In the off-line layout a bypass feed alone leaves the output normal, though the bypass state
    // below still shows it.
    if ((sw & ST_ON_BYPASS) || (layout != LAYOUT_OFFLINE && feed))
        item.ColorOutputState = COLOR_BYPASS;
    if (sw & (ST_OVERLOAD | ST_OUTPUT_BAD)) item.ColorOutputState = COLOR_ALARM;
    item.ColorInputState = (sw & ST_ON_BATTERY) ? COLOR_ALARM : COLOR_NORMAL;
    // A low battery counts as a warning only while running on battery; a bad battery is an alarm
    // either way.
    item.ColorBatteryState = (sw & ST_BATTERY_BAD)                             ? COLOR_ALARM
                             : ((sw & ST_ON_BATTERY) && (sw & ST_LOW_BATTERY)) ? COLOR_WARNING
                                                                               : COLOR_NORMAL;
    item.ColorBypassState = (sw & ST_BYPASS_BAD)            ? COLOR_ALARM
                            : ((sw & ST_ON_BYPASS) || feed) ? COLOR_BYPASS
                                                            : COLOR_NORMAL;
    item.ColorSystemState = (sw & (ST_FAULT | ST_SENSOR_ALARM)) ? COLOR_ALARM
                            : (sw & (ST_ON_BATTERY | ST_TEMPERATURE | ST_BYPASS_BAD))
                                ? COLOR_WARNING
                                : COLOR_NORMAL;
}

// byte.bit of the CBX alarm bytes at 218-223.
struct CBX_BITS {
    const SM_DEV& Dev;
    bool operator()(int byteOffset, int bit) const {
        // The first byte is 218, so 220.7 tests bit 7 of CbxAlarms[2].
        return Dev.CbxAlarms[byteOffset - 218] & (1 << bit);
    }
    bool Any(std::initializer_list<std::pair<int, int>> bits) const {
        return std::any_of(bits.begin(), bits.end(),
                           [this](auto b) { return (*this)(b.first, b.second); });
    }
};

void CbxStateColors(const SM_DEV& d, TUPSData& item) {
    if (d.CbxSystemState == 0) {
        item.ColorOutputState = item.ColorInputState = item.ColorBatteryState =
            item.ColorBypassState = item.ColorSystemState = COLOR_NO_DATA;
        return;
    }
    CBX_BITS b{d};
    bool bypass = b.Any({{220, 2}, {220, 7}});
    ARGB c = bypass ? COLOR_BYPASS : COLOR_NORMAL;
    // Some CBX bits report health, so a clear 220.6 is an alarm just as a set 219.5 is.
    if (b.Any({{219, 5}, {219, 3}}) || !b(220, 6)) c = COLOR_ALARM;
    item.ColorOutputState = c;
    item.ColorInputState = (b(220, 1) || !b(220, 3)) ? COLOR_ALARM : COLOR_NORMAL;
    c = COLOR_NORMAL;
    // Each block below assigns from mild to severe, so the last condition that holds decides;
    // reordering the lines would change the result.
    if (b.Any({{218, 0}, {219, 7}, {218, 1}})) c = COLOR_WARNING;
    if (b(223, 4)) c = COLOR_ALARM;
    item.ColorBatteryState = c;
    c = bypass ? COLOR_BYPASS : COLOR_NORMAL;
    if (b.Any({{222, 3}, {219, 6}})) c = COLOR_WARNING;
    // 219.6 alone is a warning and becomes an alarm together with 219.2.
    if ((b(219, 6) && b(219, 2)) || b.Any({{222, 2}, {222, 4}, {222, 5}})) c = COLOR_ALARM;
    // No data comes last and hides even an alarm.
    if (b(223, 1)) c = COLOR_NO_DATA;
    item.ColorBypassState = c;
    c = bypass ? COLOR_BYPASS : COLOR_NORMAL;
    // The first list warns when a bit is set; the four negated bits after it warn when clear.
    if (b.Any({{220, 1},
               {222, 7},
               {222, 0},
               {222, 1},
               {219, 4},
               {218, 4},
               {219, 1},
               {219, 0},
               {218, 6},
               {218, 7},
               {221, 7}}) ||
        !b(218, 3) || !b(221, 2) || !b(221, 4) || !b(221, 6))
        c = COLOR_WARNING;
    if (b.Any({{219, 2}, {219, 3}, {222, 6}, {221, 0}, {221, 1}, {218, 2}})) c = COLOR_ALARM;
    if (b(223, 0)) c = COLOR_NO_DATA;
    // Placed after the no-data test, so a sensor alarm still shows when 223.0 is set.
    if (d.UPSShutStatus.StatusWord & ST_SENSOR_ALARM) c = COLOR_ALARM;
    item.ColorSystemState = c;
}

// The shown cabinet's battery temperature; 0 when no cabinet carries the own letter.
int CabinetBatteryTemperature(const SM_DEV& d) {
    for (const CBX_CABINET& c : d.CbxCabinet) {
        // The first cabinet with the own letter decides; later ones are not looked at.
        if (c.Letter != d.CbxOwnCabinet) continue;
        // The higher of the two readings is returned, and a second reading of 0 is passed over: 24
        // and 27 give 27, 24 and 0 give 24.
        int t = c.BatteryTemp1;
        if (c.BatteryTemp2 != 0 && c.BatteryTemp2 >= t) t = c.BatteryTemp2;
        return t;
    }
    return 0;
}

} // namespace

int BoundedAngle(int angle) {
    return std::clamp(angle, GAUGE_EMPTY, GAUGE_FULL);
}

GAUGE LoadGauge(int load) {
    // 100 is still normal, 101 to 125 is a full gauge with a warning, and 126 upward is an alarm.
    if (load <= 100) return {BoundedAngle(2 * load + GAUGE_EMPTY), COLOR_NORMAL};
    return {GAUGE_FULL, load <= 125 ? COLOR_WARNING : COLOR_ALARM};
}

GAUGE TemperatureGauge(int degrees) {
    // The limits sit one lower than for loads: 100 is already a warning and 125 already an alarm.
    if (degrees < 100) return {BoundedAngle(2 * degrees + GAUGE_EMPTY), COLOR_NORMAL};
    return {GAUGE_FULL, degrees < 125 ? COLOR_WARNING : COLOR_ALARM};
}

UNBOUND_VALUES UpdateUpsValues(SM_DEV& dev, SCREEN_LAYOUT layout, TUPSData& item) {
    UNBOUND_VALUES out;
    out.TemperatureValue = dev.Temperature;
    out.Temperature = TemperatureGauge(dev.Temperature);
    if (dev.DeviceType == DEVTYPE_CBX) out.CabinetTbat = CabinetBatteryTemperature(dev);
    // Must run before DeviceMeasures copies the record, or the estimate would miss the texts.
    EstimateIout1(dev);
    MEASURES m = DeviceMeasures(dev);
    WriteTexts(m, item, out);
    if (layout == LAYOUT_ONLINE_MONO)
        out.Chart = InputBars(m, false, 1);
    else
        out.Chart = InputBars(m, layout == LAYOUT_BYPASS_OUTPUT, 3);
    // The off-line diagram has a single input bar whatever the layout.
    out.ChartOffLine = InputBars(m, false, 1);
    if (dev.DeviceType == DEVTYPE_MORVA) {
        item.Vbat = Whole(dev.Vbat);
        // The current word carries no sign; a zero at SIGN_WORD adds it, so 52 becomes "-5.2"
        // while discharging.
        item.Ibat = (DevWord(dev, SIGN_WORD) != 0 ? "" : "-") + Tenths(dev.Ibat);
    } else {
        item.Vbat = Tenths(dev.Vbat);
        // For the remaining types Ibat is left as the item had it.
        if (dev.DeviceType == DEVTYPE_CBX) item.Ibat = Tenths(dev.Ibat);
    }
    UpsStateColors(dev.UPSShutStatus.StatusWord, layout, item);
    return out;
}

// The record is const here: a missing current is not estimated, and CabinetTbat keeps its default.
UNBOUND_VALUES UpdateCbxSystemValues(const SM_DEV& dev, TUPSData& item) {
    UNBOUND_VALUES out;
    out.TemperatureValue = Cbx(dev, 604);
    out.Temperature = TemperatureGauge(out.TemperatureValue);
    MEASURES m = CbxMeasures(dev);
    WriteTexts(m, item, out);
    out.Chart = InputBars(m, false, 3);
    item.Vbat = Tenths(m.Vbat);
    item.Ibat = Tenths(m.Ibat);
    CbxStateColors(dev, item);
    return out;
}

int CbxBatteryTemperature(const SM_DEV& dev) {
    int highest = 0;
    // Units with flag 0x80 are left out. The search starts at 0, so 0 is also the result when
    // nothing qualifies.
    for (const CBX_BATTERY_UNIT& unit : dev.CbxBatteryUnits)
        if (!(unit.Flags & 0x80)) highest = std::max<int>(highest, unit.Temperature);
    // Cabinets join the same maximum, each with both sensors, unless bit 0 of their fifth alarm
    // byte is set.
    for (const CBX_CABINET& c : dev.CbxCabinet)
        if (!(c.Alarms[4] & 0x01))
            highest = std::max<int>({highest, c.BatteryTemp1, c.BatteryTemp2});
    return highest;
}
