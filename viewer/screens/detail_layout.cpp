/*
 * Turns a device record and its layout kind into a set of show, hide or leave-alone decisions,
 * without touching a control. Device type, configuration character and nominal code first settle
 * which sides have three phases; the switch over the layout then combines that with the readings
 * the device marks as absent. Fields a case does not assign stay nullopt, which tells the screen
 * to keep that element as it is.
 */
#include "viewer/screens/detail_layout.h"

#include "common/config/device_type.h"

namespace {

constexpr WORD ABSENT = 0xFFFF;
// The comparison is strict: a code of 3000 does not count, 3001 does.
constexpr WORD THREE_PHASE_CODE = 3000;

struct PHASES {
    bool Input, BypassCard, Output;
};

PHASES PhasesOf(const SM_DEV& dev, SCREEN_LAYOUT layout) {
    // The code matters in two pairings of type and layout, and there it can only add output
    // phases: with IOConf '3' and code 3001 the output still gets three.
    bool threeCode = dev.NominalCode > THREE_PHASE_CODE &&
                     ((dev.DeviceType == DEVTYPE_MORVA && layout == LAYOUT_ONLINE) ||
                      (dev.DeviceType == DEVTYPE_MORVA_LONG && layout == LAYOUT_BYPASS_OUTPUT));
    return {dev.DeviceType == DEVTYPE_MORVA || dev.IOConf != '2',
            dev.DeviceType == DEVTYPE_MORVA_LONG || dev.IOConf != '2',
            dev.IOConf != '3' || threeCode};
}

// Rows of one quantity: phase 1 shown when present, phases 2-3 also need three phases.
void PresentRows(std::optional<bool> (&rows)[3], const WORD (&values)[3], bool first,
                 bool threePhase) {
    // Phase 1 does not depend on threePhase, so a single-phase device keeps its first row as long
    // as the value is present.
    rows[0] = first && values[0] != ABSENT;
    for (int n = 1; n < 3; ++n) rows[n] = threePhase && values[n] != ABSENT;
}

void Hide(std::optional<bool> (&rows)[3]) {
    for (auto& r : rows) r = false;
}

} // namespace

DETAIL_LAYOUT DetailLayoutFor(const SM_DEV& dev, SCREEN_LAYOUT layout) {
    DETAIL_LAYOUT d;
    d.Temperature = dev.Temperature < 255;
    const UPS_SHUT_STATUS& s = dev.UPSShutStatus;
    // Runtime and charge are shown or hidden together, so one absent value hides both.
    d.ChargeAndRuntime =
        dev.DeviceType != DEVTYPE_MORVA_LONG && s.Battime != ABSENT && s.Batcap != ABSENT;
    d.BypassTab = layout != LAYOUT_OFFLINE;
    PHASES p = PhasesOf(dev, layout);
    const WORD iin[3] = {dev.Iin1, dev.Iin2, dev.Iin3};
    const WORD iout[3] = {dev.Iout1, dev.Iout2, dev.Iout3};
    const WORD ioutpk[3] = {dev.Ioutpk1, dev.Ioutpk2, dev.Ioutpk3};
    switch (layout) {
    case LAYOUT_OFFLINE:
        d.Vin23 = d.Loads23 = d.Vout23 = d.Ibat = false;
        Hide(d.Iin);
        Hide(d.Iout);
        Hide(d.Ioutpk);
        break;
    case LAYOUT_ONLINE_MONO:
        d.Sources = true;
        d.Chart = CHART_LABELS::Mono;
        d.ValueFace23 = d.Vin23 = d.Vbypass23 = d.Loads23 = d.Vout23 = d.Ibat = false;
        PresentRows(d.Iin, iin, true, false);
        PresentRows(d.Iout, iout, true, false);
        Hide(d.Ioutpk);
        break;
    case LAYOUT_ONLINE:
        d.Sources = true;
        d.Chart = p.Input ? CHART_LABELS::Input : CHART_LABELS::Mono;
        d.ValueFace23 = d.Vin23 = p.Input;
        d.Vbypass23 = d.Loads23 = d.Vout23 = p.Output;
        PresentRows(d.Iin, iin, true, p.Input);
        PresentRows(d.Iout, iout, true, p.Output);
        PresentRows(d.Ioutpk, ioutpk, true, p.Output);
        d.Ibat = dev.DeviceType == DEVTYPE_MORVA || dev.DeviceType == DEVTYPE_CBX;
        d.Tbat = dev.DeviceType == DEVTYPE_CBX;
        break;
    case LAYOUT_BYPASS_OUTPUT:
        // The input current rows, Ibat and Tbat are left unassigned here and keep their earlier
        // visibility.
        d.Sources = false;
        d.Chart = p.BypassCard ? CHART_LABELS::Bypass : CHART_LABELS::Mono;
        d.ValueFace23 = p.BypassCard;
        d.Vbypass23 = d.Loads23 = d.Vout23 = p.Output;
        PresentRows(d.Iout, iout, true, p.Output);
        PresentRows(d.Ioutpk, ioutpk, true, p.Output);
        break;
    }
    return d;
}
