// TMainVantor's values, gauges and alarm lists on every refresh of a UPS or CBX view.
#include "common/config/device_type.h"
#include "gui/arc_gauge.h"
#include "gui/flow_block.h"
#include "gui/state_colors.h"
#include "viewer/item_bindings.h"
#include "viewer/main_window.h"
#include "viewer/screens/alarm_list.h"
#include "viewer/screens/input_chart.h"
#include "viewer/screens/ups_values.h"

#include <QLabel>
#include <QListWidget>

namespace {

// Does nothing for a null gauge, so a caller can pass the result of Control straight in, even for
// a control that may be absent.
void Fill(ArcGauge* gauge, const GAUGE& g) {
    if (!gauge) return;
    gauge->SetColor(ArgbColor(g.Color));
    gauge->SetEndAngle(g.Angle);
}

} // namespace

void TMainVantor::UpdateUpsValues(SM_DEV& dev) {
    TUPSData* item = CurrentItem();
    if (!item) return;
    // The leading :: picks the free function from ups_values.h. Unqualified, the name would
    // resolve to this one-parameter member and the call would not compile. It fills the current
    // list item in place and returns the rest for ShowUnboundValues.
    ShowUnboundValues(::UpdateUpsValues(dev, ScreenLayout, *item), false);
}

void TMainVantor::UpdateCbxSystemValues(const SM_DEV& dev) {
    TUPSData* item = CurrentItem();
    if (!item) return;
    // Passing true keeps ShowUnboundValues off the CBX screen's own controls. The detail label
    // below is written here because the highest battery temperature is worked out from dev and is
    // not taken from the returned values.
    ShowUnboundValues(::UpdateCbxSystemValues(dev, *item), true);
    if (auto* tbat = Control<QLabel>("LabelDetailTbat1"))
        tbat->setText(QString::number(CbxBatteryTemperature(dev)));
}

// The controls without a binding. A CBX system's totals leave the off-line screen, the CBX
// screen's own controls and the off-line chart alone.
void TMainVantor::ShowUnboundValues(const UNBOUND_VALUES& v, bool cbxSystem) {
    const QString temperature = QString::number(v.TemperatureValue);
    Fill(Control<ArcGauge>("PieTSystemValue"), v.Temperature);
    Control<QLabel>("LabelTSystemValue")->setText(temperature);
    if (!cbxSystem) {
        Fill(Control<ArcGauge>("PieTSystemValueOffLine"), v.Temperature);
        Control<QLabel>("LabelTSystemValueOffLine")->setText(temperature);
    }
    // Sets just the colour of the load gauges; the angles in v.Loads are not applied here. Names
    // missing from Controls, or belonging to another kind of widget, are skipped by the cast.
    for (int n = 0; n < 3; ++n) {
        QStringList pies{QString("PieDetailValueLoad%1").arg(n + 1),
                         QString("PieStandardValueLoad%1").arg(n + 1)};
        if (!cbxSystem) pies << QString("PieCBXValueLoad%1").arg(n + 1);
        if (n == 0) pies << "PieStandardValueLoad1OffLine";
        for (const QString& name : pies)
            if (auto* gauge = qobject_cast<ArcGauge*>(Controls.value(name)))
                gauge->SetColor(ArgbColor(v.Loads[n].Color));
    }
    QStringList autonomy{"LabelStandardAutonomy", "LabelStandardAutonomyOffLine",
                         "LabelDetailAutonomy"};
    QStringList charge{"PieDetailValueBattCharge", "PieStandardValueBattCharge",
                       "PieStandardValueBattChargeOffLine"};
    if (!cbxSystem) {
        autonomy << "LabelCBXAutonomy";
        charge << "PieCBXValueBattCharge";
    }
    for (const QString& name : autonomy)
        if (auto* label = qobject_cast<QLabel*>(Controls.value(name)))
            SetFontColor(label, v.AutonomyColor);
    // The charge gauges take no colour from v: each refresh puts them back to the normal one.
    for (const QString& name : charge)
        if (auto* gauge = qobject_cast<ArcGauge*>(Controls.value(name)))
            gauge->SetColor(ArgbColor(COLOR_NORMAL));
    Control<TInputChart>("ChartInput")->SetBars(v.Chart);
    if (!v.ChartOffLine.empty()) Control<TInputChart>("ChartInputOffLine")->SetBars(v.ChartOffLine);
    // A negative value leaves text and visibility as they were. With 0 the label gets "0" and the
    // whole group below is hidden; with 31 it gets "31" and the group is shown.
    if (v.CabinetTbat < 0) return;
    if (auto* tbat = Control<QLabel>("LabelCBXTbat1"))
        tbat->setText(QString::number(v.CabinetTbat));
    for (const char* name :
         {"LabelCBXTbat", "LabelCBXTbat1", "LabelCBXTbatL1", "LineCBXTbat1", "LineCBXTbat2"})
        if (QWidget* w = Control(name)) w->setVisible(v.CabinetTbat != 0);
}

namespace {

// Needs both controls, else it changes neither. A count of 0 hides the rectangle and returns
// early, so the label keeps its last number behind it. The final raise() puts the rectangle above
// its sibling widgets.
void ShowBadge(QLabel* label, FlowBlock* rect, const ALARM_BADGE& badge) {
    if (!label || !rect) return;
    rect->setVisible(badge.Count != 0);
    if (!badge.Count) return;
    label->setAlignment(Qt::AlignCenter);
    SetFontColor(label, 0xFFFFFFFF);
    label->setText(QString::number(badge.Count));
    rect->SetColor(ArgbColor(badge.Color));
    rect->raise();
}

} // namespace

void TMainVantor::UpdateAlarmList(const SM_DEV& dev) {
    ALARM_BADGE standard = ApplyAlarmPass(Control<QListWidget>("ListBoxStandardAlarm"),
                                          StandardAlarms(dev, ScreenLayout));
    ShowBadge(Control<QLabel>("LabelStandardNumberAlarm"),
              Control<FlowBlock>("RectStandardNumberAlarm"), standard);
    auto* cabinetList = Control<QListWidget>("ListBoxCBXAlarm");
    ALARM_BADGE cabinet;
    if (dev.DeviceType == DEVTYPE_CBX && cabinetList) {
        const TUPSData* item = CurrentItem();
        // Only a remote CBX item follows the device's own letter; for other items SelectedCabinet
        // stays as chosen elsewhere. It must be updated before CabinetAlarms reads it below, and
        // as a member it carries over to the next refresh.
        if (item && item->Type == KRXREMOTE) {
            // No cabinet with the own letter: the list keeps the cabinet it showed.
            int own = CabinetOfOwnLetter(dev);
            if (own >= 0) SelectedCabinet = own;
        }
        cabinet = ApplyAlarmPass(cabinetList, CabinetAlarms(dev, CabinetOnline, SelectedCabinet));
    }
    ShowBadge(Control<QLabel>("LabelCBXNumberAlarm"), Control<FlowBlock>("RectCBXNumberAlarm"),
              cabinet);
}
