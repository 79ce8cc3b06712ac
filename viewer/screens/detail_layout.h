// Which rows, gauges and tabs of the detail screen (and which parts of the standard screen)
// a device has, from its layout kind, its phases and the values it does not report.
#pragma once

#include "common/block/shared_memory_block.h"
#include "viewer/screens/standard_screen_rules.h"

#include <optional>

// Labels of the input card's chart face.
enum class CHART_LABELS { Mono, Input, Bypass };

// nullopt: the element stays as it was.
struct DETAIL_LAYOUT {
    bool Temperature = true; // the temperature gauges
    bool ChargeAndRuntime = true;
    bool BypassTab = true;
    std::optional<bool> Sources; // input and battery blocks and tabs, the card's detail image
    std::optional<CHART_LABELS> Chart;
    std::optional<bool> ValueFace23; // the card's values of phases 2 and 3
    std::optional<bool> Vin23, Iin[3], Vbypass23, Loads23, Vout23, Iout[3], Ioutpk[3];
    std::optional<bool> Ibat, Tbat;
};

DETAIL_LAYOUT DetailLayoutFor(const SM_DEV& dev, SCREEN_LAYOUT layout);
