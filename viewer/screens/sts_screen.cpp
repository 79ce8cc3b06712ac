// TMainVantor's STS screen: the one-line diagram of both sources, their transfer paths and
// the output, the source cards, the output loads and currents, the info values and the STS
// state line. An ATS (UPSType '5') has no manual bypass branches.
#include "common/config/device_type.h"
#include "gui/arc_gauge.h"
#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "viewer/devices/record_bits.h"
#include "viewer/devices/record_text.h"
#include "viewer/item_bindings.h"
#include "viewer/main_window.h"
#include "viewer/screens/input_chart.h"
#include "viewer/screens/ups_values.h"
#include "viewer/viewer_state.h"

#include <QLabel>
#include <QListWidget>

namespace {

constexpr int CORNER_RADIUS = 5;
constexpr std::size_t VERSION_TEXT_AT = 524;
constexpr std::size_t VERSION_TEXT_SIZE = 12;
constexpr const char* SOURCES[] = {"Source1", "Source2"};

bool IsSts(const SM_DEV& dev) {
    return dev.UPSType == '6';
}
bool IsAts(const SM_DEV& dev) {
    return dev.UPSType == '5';
}

struct STS_BITS {
    // The record is held by reference, so a reader made from it must not outlive it. Bits are
    // addressed as record byte offset, then bit number.
    const SM_DEV& Dev;
    bool operator()(int offset, int bit) const { return RecordBit(Dev, std::size_t(offset), bit); }
    // Stops at the first set bit; an empty list gives false.
    bool Any(std::initializer_list<std::pair<int, int>> bits) const {
        for (auto [offset, bit] : bits)
            if ((*this)(offset, bit)) return true;
        return false;
    }
};

// The output has no supply: its switch is open, or both input switches are, with no manual
// bypass closed (an STS's closed bypass keeps the load fed).
bool OutputLost(const SM_DEV& dev) {
    STS_BITS b{dev};
    bool sts = IsSts(dev);
    // For a device that is not an STS both halves are true at once, so bits 425.0 and 425.1 cannot
    // suppress the loss there.
    bool noBypass = (!sts || !b(425, 1)) && (!sts || !b(425, 0));
    if (!noBypass) return false;
    // Switch bits mean "open" when set: 416.3 alone is enough, while 422.1 needs 424.1 with it,
    // since one closed input can still feed the load.
    return b(416, 3) || (b(422, 1) && b(424, 1));
}

// Builds a control name from a stem and a zero-based source index: "LabelSTSFin" with 1 gives
// "LabelSTSFinSource2". The index must be 0 or 1, the bounds of SOURCES.
QByteArray Name(const char* stem, int source) {
    return QByteArray(stem) + SOURCES[source];
}

} // namespace

// Settles what depends on the device type and phase count, and so need not be repeated per record.
// RefreshSts relies on it having run first, because it leaves these visibilities alone.
void TMainVantor::SetupStsScreen(const SM_DEV& dev) {
    // Neither source is marked until RefreshSts has read the preference bit.
    for (const char* mark : {"ImageSTSPreferredSource1", "ImageSTSPreferredSource2"})
        Control(mark)->hide();
    // IOConf is compared as a character, '1', not as the number 1.
    bool mono = dev.IOConf == '1';
    for (int s = 0; s < 2; ++s) {
        for (int n = 1; n <= 3; ++n) {
            // The suffix follows the source, as in "LabelSTSVin2Source1Graph".
            auto* graph =
                Control<QLabel>(Name(qPrintable(QString("LabelSTSVin%1").arg(n)), s) + "Graph");
            graph->setText(QString("Vin%1").arg(n));
            graph->setVisible(!mono);
        }
        auto* monoLabel = Control<QLabel>(Name("LabelSTSVin1", s) + "GraphMono");
        monoLabel->setText("Vin");
        monoLabel->setVisible(mono);
        // Starts at 2 because phase 1 stays visible in both configurations; RefreshSts writes its
        // caption, which changes between "Vin(V)" and "Vin1(V)".
        for (int n = 2; n <= 3; ++n) {
            QByteArray caption = Name(qPrintable(QString("LabelSTSVin%1").arg(n)), s);
            Control<QLabel>(caption)->setText(QString("Vin%1(V)").arg(n));
            Control(caption)->setVisible(!mono);
            Control(caption + "Value")->setVisible(!mono);
        }
        Control<QLabel>(Name("LabelSTSFin", s))->setText("Fin(Hz)");
    }
    for (const char* load : {"PanelSTSLoad2", "PanelSTSLoad3"}) Control(load)->setVisible(!mono);
    // Without branches these shapes stay hidden for the whole selection: RefreshSts changes the
    // bypass switches' visibility for an STS alone.
    bool branches = IsSts(dev);
    for (int s = 0; s < 2; ++s)
        for (const char* stem : {"RectangleSTSInputToBypass1", "RectangleSTSInputToBypass2",
                                 "RectangleSTSSwitchBoxBypass", "RectangleSTSSwitchBypass",
                                 "RectangleSTSSwitchToOutput1", "RectangleSTSSwitchToOutput2"})
            Control(Name(stem, s))->setVisible(branches);
    // A fixed colour, as RefreshSts does not recolour the switch boxes.
    for (int s = 0; s < 2; ++s)
        Control<FlowBlock>(Name("RectangleSTSSwitchBoxBypass", s))->SetColor(ArgbColor(0xFFE4E4E4));
    if (QWidget* parallel = Control("PanelSystemTabParallel")) {
        parallel->hide();
        parallel->setEnabled(false);
    }
    // Drops the entries of the device shown before; the same refresh calls UpdateAlarmList
    // afterwards.
    Control<QListWidget>("ListBoxStandardAlarm")->clear();
}

// Derives all colours from the bits first, then paints the diagram, then writes the values. The
// order of the colour steps matters, because later ones override or copy earlier ones.
void TMainVantor::RefreshSts(const SM_DEV& dev) {
    STS_BITS b{dev};
    const bool sts = IsSts(dev);
    const bool source2Preferred = b(418, 3);
    Control("ImageSTSPreferredSource1")->setVisible(!source2Preferred);
    Control("ImageSTSPreferredSource2")->setVisible(source2Preferred);
    // The first match wins: with 421.2 and 421.0 both set the source is in alarm, not without
    // data. A healthy source that is not the preferred one gets the bypass colour.
    ARGB source1 = b.Any({{417, 3}, {421, 2}, {421, 3}, {422, 2}, {422, 3}}) ? COLOR_ALARM
                   : b(421, 0)                                               ? COLOR_NO_DATA
                   : source2Preferred                                        ? COLOR_BYPASS
                                                                             : COLOR_NORMAL;
    ARGB source2 = b.Any({{417, 2}, {423, 2}, {423, 3}, {424, 2}, {424, 3}}) ? COLOR_ALARM
                   : b(423, 0)                                               ? COLOR_NO_DATA
                   : source2Preferred                                        ? COLOR_NORMAL
                                                                             : COLOR_BYPASS;
    // A clear bit counts as source 2 here, without a look at 416.0, which the state label does
    // test.
    const bool onSource1 = b(416, 1);
    // Equal flags mean the load is on the source that is not preferred: both true is source 1
    // carrying while 2 is preferred, both false is the reverse.
    ARGB output = onSource1 == source2Preferred ? COLOR_BYPASS : COLOR_NORMAL;
    ARGB system[2] = {onSource1 ? output : COLOR_NO_DATA, onSource1 ? COLOR_NO_DATA : output};
    // These alarms come after the carrying path has been chosen, so an idle path can turn to alarm
    // too.
    if (b(418, 1)) system[0] = COLOR_ALARM;
    if (b(418, 0)) system[1] = COLOR_ALARM;
    if (b.Any({{416, 2}, {420, 3}, {426, 3}}) || (dev.UPSShutStatus.StatusWord & ST_SENSOR_ALARM))
        system[0] = system[1] = COLOR_ALARM;
    if (sts) {
        Control("RectangleSTSSwitchBypassSource1")->setVisible(b(425, 1));
        Control("RectangleSTSSwitchBypassSource2")->setVisible(b(425, 0));
    }
    // Must stay below the system colours, which copied the output colour earlier: a lost output
    // then turns the output blocks to alarm but not the transfer path.
    if (OutputLost(dev) || b(420, 2)) output = COLOR_ALARM;
    // The bits mean "open", so each switch bar is drawn while its bit is clear.
    Control("RectangleSTSSwicthInput1")->setVisible(!b(422, 1));
    Control("RectangleSTSSwicthInput2")->setVisible(!b(424, 1));
    Control("RectangleSTSSwitchOutput")->setVisible(!b(416, 3));

    auto fill = [this](const QByteArray& name, ARGB color) {
        Control<FlowBlock>(name)->SetColor(ArgbColor(color));
    };
    const ARGB sources[2] = {source1, source2};
    // The bits run against the index: 425.1 belongs to source 1 and 425.0 to source 2.
    const bool bypassClosed[2] = {b(425, 1), b(425, 0)};
    for (int s = 0; s < 2; ++s) {
        fill(Name("PathSTS", s), sources[s]);
        fill(QByteArray("PathSTSSystem") + char('1' + s), system[s]);
        for (const char* stem : {"RectangleSTSInput", "RectangleSTSInputToSwitch",
                                 "RectangleSTSInputToBypass1", "RectangleSTSInputToBypass2"})
            fill(Name(stem, s), sources[s]);
        // A branch takes its source's colour past the bypass switch only when that switch is
        // closed.
        if (sts)
            for (const char* stem : {"RectangleSTSSwitchToOutput1", "RectangleSTSSwitchToOutput2"})
                fill(Name(stem, s), bypassClosed[s] ? sources[s] : COLOR_NO_DATA);
        // Only the path that carries the load is drawn in its colour.
        bool carries = (s == 0) == onSource1;
        // PathSTSSystem above keeps the alarm colour of an idle path, but these connecting
        // segments fall back to no data when their source is not carrying.
        for (const char* stem : {"RectangleSTSSwitchToSystem1", "RectangleSTSSwitchToSystem2",
                                 "RectangleSTSSystemToOutput"})
            fill(Name(stem, s), carries ? system[s] : COLOR_NO_DATA);
    }
    auto* junction = Control<FlowBlock>("RectangleSTSSystemToSwitchOutput");
    junction->SetCornerRadius(CORNER_RADIUS);
    // The corner piece is shared by both paths, so its rounded side and its colour follow the
    // source that carries the load.
    junction->SetRoundedCorners(onSource1 ? FlowBlock::BOTTOM_LEFT : FlowBlock::TOP_LEFT);
    junction->SetColor(ArgbColor(system[onSource1 ? 0 : 1]));
    fill("PathSTSOutput", output);
    fill("RectangleSTSSwitchToOutput", output);
    fill("RectangleSTSOutput", output);

    const bool mono = dev.IOConf == '1';
    // The record's output fields serve as source 2's inputs on this screen: Vout1, Vout2 and the
    // word at 392 are its three voltages, and Fout is its frequency.
    const WORD volts[2][3] = {{dev.Vin1, dev.Vin2, dev.Vin3},
                              {dev.Vout1, dev.Vout2, DevWord(dev, 392)}};
    const WORD hertz[2] = {dev.Fin, dev.Fout};
    for (int s = 0; s < 2; ++s) {
        // Bars are listed from phase 3 down to phase 1, the same order InputBars gives the UPS
        // charts.
        std::vector<CHART_BAR> bars;
        if (mono)
            bars = {{"Vin1", volts[s][0]}};
        else
            bars = {{"Vin3", volts[s][2]}, {"Vin2", volts[s][1]}, {"Vin1", volts[s][0]}};
        Control<TInputChart>(QByteArray("ChartSTS") + SOURCES[s])->SetBars(bars);
        Control<QLabel>(Name("LabelSTSVin1", s))->setText(mono ? "Vin(V)" : "Vin1(V)");
        for (int n = 0; n < 3; ++n)
            Control<QLabel>(Name(qPrintable(QString("LabelSTSVin%1").arg(n + 1)), s) + "Value")
                ->setText(QString::number(volts[s][n]));
        Control<QLabel>(Name("LabelSTSFin", s) + "Value")->setText(TenthsText(hertz[s]));
    }
    const WORD loads[3] = {dev.Load1, dev.Load2, dev.Load3};
    // The phase order does not follow the record: phase 1 is at 396, phase 2 sits in Vout3 and
    // phase 3 is at 394.
    const WORD currents[3] = {DevWord(dev, 396), dev.Vout3, DevWord(dev, 394)};
    for (int p = 0; p < 3; ++p) {
        QByteArray n = QByteArray::number(p + 1);
        // The gauge stops at full above 100 while the text keeps the raw number: a load of 130
        // gives a full gauge in the alarm colour and "130%".
        GAUGE g = LoadGauge(loads[p]);
        auto* pie = Control<ArcGauge>("PieSTSLoad" + n + "Value");
        pie->SetEndAngle(g.Angle);
        pie->SetColor(ArgbColor(g.Color));
        Control<QLabel>("LabelSTSLoad" + n + "Value")->setText(QString("%1%").arg(loads[p]));
        // An ATS's currents go through the same tenths format as the frequencies; other types show
        // the word as it is.
        Control<QLabel>("LabelSTSCurrentLoad" + n + "Value")
            ->setText(IsAts(dev) ? TenthsText(currents[p]) : QString::number(currents[p]));
    }
    Control<QLabel>("LabelSTSSynchAngleValue")->setText(QString::number(DevWord(dev, 390)));
    Control<QLabel>("LabelSTSTemperatureValue")->setText(QString::number(dev.Temperature));
    Control<QLabel>("LabelSTSVersionValue")
        ->setText(RecordText(dev, VERSION_TEXT_AT, VERSION_TEXT_SIZE));
    // Comes last, so the page appears with its values already filled in.
    ShowSwitchPage("PanelSTS", PAGE_STS);
}

// State and colour are settled by overwriting: each later test that holds replaces the earlier
// result. With no bit set both texts are empty and the colour is normal.
void TMainVantor::UpdateStsStateLabels(const SM_DEV& dev) {
    STS_BITS b{dev};
    const bool sts = IsSts(dev);
    auto* alarmLabel = Control<QLabel>("LabelStandardAlarm");
    alarmLabel->clear();
    ARGB color = COLOR_NORMAL;
    int state = 0, alarm = 0;
    // If 416.1 and 416.0 are both set, source 1 wins, in line with the diagram.
    if (b(416, 1)) {
        state = 679;
        color = b(418, 3) ? COLOR_BYPASS : COLOR_NORMAL;
    } else if (b(416, 0)) {
        state = 680;
        color = b(418, 3) ? COLOR_NORMAL : COLOR_BYPASS;
    }
    if (b(416, 2)) {
        state = 681;
        color = COLOR_ALARM;
    }
    // Uses the diagram's own test, so the text and the output blocks agree on a lost output.
    if (OutputLost(dev)) {
        state = 682;
        color = COLOR_ALARM;
    }
    // The last alarm that holds is shown; each merges its colour.
    const struct {
        // Row order is priority, lowest first. With 425.2 and 421.0 both set, 698 is stored first
        // and then replaced by 693.
        int Offset, Bit;
        // Marks the manual bypass bits, which are ignored for an ATS just as in OutputLost.
        bool StsOnly;
        int Text;
        ARGB Merge; // 0 none
    } alarms[] = {
        {425, 2, false, 698, 0},
        {425, 3, false, 697, 0},
        {424, 1, false, 690, 0},
        {422, 1, false, 689, 0},
        {425, 0, true, 688, 0},
        {425, 1, true, 687, 0},
        {416, 3, false, 686, 0},
        {419, 3, false, 696, COLOR_WARNING},
        {419, 2, false, 695, COLOR_WARNING},
        {417, 2, false, 692, COLOR_WARNING},
        {417, 3, false, 691, COLOR_WARNING},
        {423, 0, false, 694, COLOR_ALARM},
        {421, 0, false, 693, COLOR_ALARM},
        {420, 1, false, 685, COLOR_ALARM},
        {420, 2, false, 684, COLOR_ALARM},
        {422, 3, false, 683, COLOR_ALARM},
    };
    for (const auto& a : alarms) {
        if (!b(a.Offset, a.Bit) || (a.StsOnly && !sts)) continue;
        alarm = a.Text;
        // Merged rather than assigned, so a warning found here cannot lower the alarm colour of a
        // lost output.
        if (a.Merge) color = MergeStateColor(a.Merge, color);
    }
    auto* stateLabel = Control<QLabel>("LabelStandardState");
    stateLabel->setText(state ? UiText(state) : QString());
    alarmLabel->setText(alarm ? UiText(alarm) : QString());
    SetFontColor(stateLabel, color);
    SetFontColor(alarmLabel, color);
}
