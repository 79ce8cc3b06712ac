// TMainVantor's DBX screen: input, unit, the bus bar and the eight outputs with their states
// and currents, the input card, the unit's temperature gauge and the DBX state line.
#include "common/config/device_type.h"
#include "gui/arc_gauge.h"
#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "viewer/devices/record_bits.h"
#include "viewer/devices/record_text.h"
#include "viewer/item_bindings.h"
#include "viewer/main_window.h"
#include "viewer/screens/input_chart.h"
#include "viewer/screens/ups_values.h"

#include <QLabel>
#include <algorithm>

namespace {

constexpr int OUTPUTS = 8;
constexpr std::size_t OUTPUT_STATES = 420; // one character per output
constexpr int CORNER_RADIUS = 5;
// Byte offsets in the record, indexed by zero-based output. The spacing is uneven (274 is followed
// by 282, 286 by 294), so the offset cannot be computed from the output number.
constexpr std::size_t OUTPUT_CURRENTS[OUTPUTS] = {270, 272, 274, 282, 284, 286, 294, 296};

char OutputState(const SM_DEV& dev, int k) {
    return static_cast<char>(RecordByte(dev, OUTPUT_STATES + std::size_t(k)));
}

// Compares with the character '0', so a byte holding the value zero counts as on. The range runs
// from first to first + count - 1 and must stay within the eight outputs.
bool AllOff(const SM_DEV& dev, int first, int count) {
    for (int k = first; k < first + count; ++k)
        if (OutputState(dev, k) != '0') return false;
    return true;
}

bool AnyOutput(const SM_DEV& dev, char state) {
    for (int k = 0; k < OUTPUTS; ++k)
        if (OutputState(dev, k) == state) return true;
    return false;
}

// A breaker's colour by its state character; nothing for a character outside '1'-'6'.
std::optional<ARGB> OutputColor(char state) {
    if (state == '1') return COLOR_NORMAL;
    if (state >= '2' && state <= '4') return COLOR_WARNING;
    if (state == '5' || state == '6') return COLOR_ALARM;
    return std::nullopt;
}

// The unit's gauge: warning from 100 degrees, alarm above 125.
GAUGE UnitTemperature(int degrees) {
    // Below 100 the arc grows by two angle steps per degree, so 40 degrees gives 80 + GAUGE_EMPTY.
    // From 100 on the arc stays full and the colour alone tells 125 (warning) from 126 (alarm).
    if (degrees < 100) return {BoundedAngle(2 * degrees + GAUGE_EMPTY), COLOR_NORMAL};
    return {GAUGE_FULL, degrees <= 125 ? COLOR_WARNING : COLOR_ALARM};
}

// Builds a control name from a zero-based index and one-based numbering: stem "RectangleOutput", k
// = 0 and tail "Down" give "RectangleOutput1Down".
QByteArray Output(const char* stem, int k, const char* tail = "") {
    return QByteArray(stem) + QByteArray::number(k + 1) + tail;
}

} // namespace

void TMainVantor::RefreshDbx(const SM_DEV& dev) {
    auto b = [&dev](int offset, int bit) { return RecordBit(dev, std::size_t(offset), bit); };
    auto fill = [this](const QByteArray& name, ARGB color) {
        Control<FlowBlock>(name)->SetColor(ArgbColor(color));
    };
    // Alarm bits are tested before warning bits, so with bits 0 and 2 both set the input shows the
    // alarm colour.
    fill("PathDBXInput", b(416, 0) || b(416, 1)   ? COLOR_ALARM
                         : b(416, 2) || b(416, 3) ? COLOR_WARNING
                                                  : COLOR_NORMAL);
    ARGB unit = b(417, 3) || b(417, 2) ? COLOR_ALARM : b(417, 1) ? COLOR_WARNING : COLOR_NORMAL;
    // The sensor alarm comes from the status word, not from byte 417, and overrides whatever
    // colour those bits gave.
    if (dev.UPSShutStatus.StatusWord & ST_SENSOR_ALARM) unit = COLOR_ALARM;
    fill("PathDBXSystem", unit);
    for (int k = 0; k < OUTPUTS; ++k) {
        char state = OutputState(dev, k);
        bool on = state != '0';
        // An output that is on with a character OutputColor does not know gets no fill here and
        // keeps the colour of the previous refresh.
        if (!on)
            fill(Output("PathDBXOutput", k), COLOR_NO_DATA);
        else if (std::optional<ARGB> color = OutputColor(state))
            fill(Output("PathDBXOutput", k), *color);
        // This block stays visible and turns to the no-data colour when the output is off, while
        // the two blocks below and the current label are hidden.
        fill(Output("RectangleOutput", k, "Down"), on ? COLOR_NORMAL : COLOR_NO_DATA);
        for (QByteArray name :
             {Output("RectangleToOutput", k), Output("RectangleOutput", k, "Up")}) {
            fill(name, COLOR_NORMAL);
            Control(name)->setVisible(on);
        }
        Control(Output("LabelCurrentOut", k))->setVisible(on);
        Control<QLabel>(Output("LabelCurrentOut", k))
            ->setText(TenthsText(DevWord(dev, OUTPUT_CURRENTS[k])));
    }
    fill("RectangleDbxInput", COLOR_NORMAL);
    fill("RectangleInputToDbx", COLOR_NORMAL);
    bool any = !AllOff(dev, 0, OUTPUTS);
    for (const char* bus : {"RectangleDbxToOutput", "RectangleSystemToBus"})
        fill(bus, any ? COLOR_NORMAL : COLOR_NO_DATA);
    // A bus bar that feeds one side only ends in a rounded corner at the other side.
    bool left = AllOff(dev, 0, 4), right = AllOff(dev, 4, 4);
    unsigned corners = (left && !right ? FlowBlock::BOTTOM_LEFT : 0u) |
                       (right && !left ? FlowBlock::BOTTOM_RIGHT : 0u);
    auto* bar = Control<FlowBlock>("RectangleDbxToOutput");
    bar->SetCornerRadius(CORNER_RADIUS);
    bar->SetRoundedCorners(corners);
    Control<TInputChart>("ChartDBX")->SetBars({{"Vin1", dev.Vin1}});
    Control<QLabel>("LabelDBXVin1Value")->setText(QString::number(dev.Vin1));
    Control<QLabel>("LabelDBXFinValue")->setText(TenthsText(dev.Fin));
    Control<QLabel>("LabelDBXIin1Value")->setText(TenthsText(dev.Iin1));
    GAUGE t = UnitTemperature(dev.Temperature);
    auto* pie = Control<ArcGauge>("PieDBXTSystemValue");
    pie->SetEndAngle(t.Angle);
    pie->SetColor(ArgbColor(t.Color));
    Control<QLabel>("LabelDBXTSystemValue")->setText(QString::number(dev.Temperature));
    // Comes last, after the page's controls have taken this record's values.
    ShowSwitchPage("PanelDBX", PAGE_DBX);
}

// Picks one text and colour for the whole unit. The conditions are tried from least to most
// important and each one that holds overwrites the one before, so the order of the calls is the
// priority.
void TMainVantor::UpdateDbxStateLabel(const SM_DEV& dev) {
    auto b = [&dev](int offset, int bit) { return RecordBit(dev, std::size_t(offset), bit); };
    Control<QLabel>("LabelStandardAlarm")->clear();
    // Text 816 in the normal colour remains when no condition below holds.
    int text = 816;
    ARGB color = COLOR_NORMAL;
    auto take = [&](bool holds, int t, ARGB c) {
        if (!holds) return;
        text = t;
        color = c;
    };
    // Lowest priority: any later condition that holds replaces the all-off text, for example an
    // input warning from byte 416.
    take(AllOff(dev, 0, OUTPUTS), 682, COLOR_NO_DATA);
    take(AnyOutput(dev, '2'), 696, COLOR_WARNING);
    take(AnyOutput(dev, '3'), 695, COLOR_WARNING);
    take(b(416, 3) || b(416, 2), 691, COLOR_WARNING);
    take(b(417, 1), 560, COLOR_WARNING);
    take(b(416, 1), 817, COLOR_ALARM);
    // An output in state '5' together with another in '2' first takes 696, then ends here with 684
    // in the alarm colour. State '6' or bits 2 and 3 of byte 417 would still replace it.
    take(AnyOutput(dev, '5') || b(416, 0), 684, COLOR_ALARM);
    take(AnyOutput(dev, '6'), 681, COLOR_ALARM);
    take(b(417, 2) || b(417, 3), 559, COLOR_ALARM);
    auto* label = Control<QLabel>("LabelStandardState");
    label->setText(UiText(text));
    SetFontColor(label, color);
}
