/*
 * Copies one list item's values into the widgets that show them, driven by constant tables that
 * pair a member of TUPSData with up to four control names. ShowItemProperties walks the tables,
 * reads each member through its pointer and looks the widgets up by name; Find turns an absent
 * name or a widget of another class into null, which is skipped. SetFontColor stands apart and
 * works on a label the caller already has. No state is kept between calls.
 */
#include "viewer/item_bindings.h"

#include "gui/arc_gauge.h"
#include "gui/flow_block.h"
#include "gui/state_colors.h"

#include <QLabel>
#include <array>

namespace {

using NAMES = std::array<const char*, 4>;

// A row may list fewer than four names: aggregate initialisation fills the remaining slots with
// null, which Find accepts. A fifth name does not compile until NAMES grows.
struct TEXT_BINDING {
    QString TUPSData::*Property;
    bool Percent; // the value followed by "%"
    NAMES Controls;
};
struct ANGLE_BINDING {
    int TUPSData::*Property;
    NAMES Controls;
};
struct COLOR_BINDING {
    std::uint32_t TUPSData::*Property;
    NAMES Controls;
};

// For members whose controls carry the member's own name: SAME_NAME(Fin) binds &TUPSData::Fin to
// LabelDetailFin and LabelCBXFin, without a percent sign. Changing the argument therefore changes
// the control names looked for as well.
#define SAME_NAME(p)                                                                               \
    {                                                                                              \
        &TUPSData::p, false, {                                                                     \
            "LabelDetail" #p, "LabelCBX" #p                                                        \
        }                                                                                          \
    }
const TEXT_BINDING TEXTS[] = {
    {&TUPSData::Vin1,
     false,
     {"LabelDetailVin1", "LabelValueVin1", "LabelValueVin1OffLine", "LabelCBXVin1"}},
    {&TUPSData::Vin2, false, {"LabelDetailVin2", "LabelValueVin2", "LabelCBXVin2"}},
    {&TUPSData::Vin3, false, {"LabelDetailVin3", "LabelValueVin3", "LabelCBXVin3"}},
    SAME_NAME(Iin1),
    SAME_NAME(Iin2),
    SAME_NAME(Iin3),
    SAME_NAME(Fin),
    SAME_NAME(Vout1),
    SAME_NAME(Vout2),
    SAME_NAME(Vout3),
    SAME_NAME(Iout1),
    SAME_NAME(Iout2),
    SAME_NAME(Iout3),
    SAME_NAME(Ioutpk1),
    SAME_NAME(Ioutpk2),
    SAME_NAME(Ioutpk3),
    SAME_NAME(Fout),
    SAME_NAME(Vbypass1),
    SAME_NAME(Vbypass2),
    SAME_NAME(Vbypass3),
    SAME_NAME(Fbypass),
    {&TUPSData::Vbat, false, {"LabelDetailVbat1", "LabelCBXVbat1"}},
    {&TUPSData::Ibat, false, {"LabelDetailIbat1", "LabelCBXIbat1"}},
    {&TUPSData::Battime,
     false,
     {"LabelDetailAutonomy", "LabelStandardAutonomy", "LabelStandardAutonomyOffLine",
      "LabelCBXAutonomy"}},
    {&TUPSData::Batcap,
     true,
     {"LabelDetailBattCharge", "LabelStandardBattCharge", "LabelStandardBattChargeOffLine",
      "LabelCBXBattCharge"}},
    {&TUPSData::Load1,
     true,
     {"LabelDetailLoad1", "LabelStandardLoad1", "LabelStandardLoad1OffLine", "LabelCBXLoad1"}},
    {&TUPSData::Load2, true, {"LabelDetailLoad2", "LabelStandardLoad2", "LabelCBXLoad2"}},
    {&TUPSData::Load3, true, {"LabelDetailLoad3", "LabelStandardLoad3", "LabelCBXLoad3"}},
};
#undef SAME_NAME

const ANGLE_BINDING ANGLES[] = {
    {&TUPSData::BatcapAngle,
     {"PieDetailValueBattCharge", "PieStandardValueBattCharge", "PieStandardValueBattChargeOffLine",
      "PieCBXValueBattCharge"}},
    {&TUPSData::LoadAngle1,
     {"PieStandardValueLoad1", "PieDetailValueLoad1", "PieStandardValueLoad1OffLine",
      "PieCBXValueLoad1"}},
    {&TUPSData::LoadAngle2, {"PieDetailValueLoad2", "PieStandardValueLoad2", "PieCBXValueLoad2"}},
    {&TUPSData::LoadAngle3, {"PieDetailValueLoad3", "PieStandardValueLoad3", "PieCBXValueLoad3"}},
};

// The bypass has one name because the off-line diagram has no bypass square.
const COLOR_BINDING COLORS[] = {
    {&TUPSData::ColorInputState, {"PathStandardInput", "PathStandardInputOffLine"}},
    {&TUPSData::ColorSystemState, {"PathStandardSystem", "PathStandardSystemOffLine"}},
    {&TUPSData::ColorBatteryState, {"PathStandardBattery", "PathStandardBatteryOffLine"}},
    {&TUPSData::ColorOutputState, {"PathStandardOutput", "PathStandardOutputOffLine"}},
    {&TUPSData::ColorBypassState, {"PathStandardBypass"}},
};

// QHash::value gives a null pointer for an unknown name and qobject_cast passes null through, so
// callers need just one test.
template <typename T> T* Find(const QHash<QString, QWidget*>& controls, const char* name) {
    return name ? qobject_cast<T*>(controls.value(QString::fromLatin1(name))) : nullptr;
}

} // namespace

void ShowItemProperties(const TUPSData& item, const QHash<QString, QWidget*>& controls) {
    for (const TEXT_BINDING& b : TEXTS) {
        // Built once per row so that its controls agree: a Batcap of "87" becomes "87%", and an
        // empty one a bare "%".
        QString text = item.*b.Property + (b.Percent ? "%" : "");
        for (const char* name : b.Controls)
            if (auto* label = Find<QLabel>(controls, name)) label->setText(text);
    }
    for (const ANGLE_BINDING& b : ANGLES)
        for (const char* name : b.Controls)
            if (auto* gauge = Find<ArcGauge>(controls, name)) gauge->SetEndAngle(item.*b.Property);
    for (const COLOR_BINDING& b : COLORS)
        for (const char* name : b.Controls)
            if (auto* block = Find<FlowBlock>(controls, name))
                block->SetColor(ArgbColor(item.*b.Property));
    if (auto* selected = Find<QLabel>(controls, "LabelSelected"))
        selected->setText(QString::number(item.UPSId));
}

void SetFontColor(QLabel* label, std::uint32_t color) {
    QPalette palette = label->palette();
    // rgba() packs the colour as 0xAARRGGBB, so alpha takes part in the comparison. This reads the
    // label's current colour group, while setColor below writes the role in all groups.
    if (palette.color(QPalette::WindowText).rgba() == color) return;
    palette.setColor(QPalette::WindowText, ArgbColor(color));
    label->setPalette(palette);
}
