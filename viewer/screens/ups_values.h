// What a refresh of a UPS or CBX view writes: the texts, gauge angles and state colours of
// the current list item, and the values of the controls that have no binding.
#pragma once

#include "common/block/shared_memory_block.h"
#include "viewer/devices/device_list.h"
#include "viewer/screens/standard_screen_rules.h"

#include <QString>
#include <vector>

// Arc gauges run from 160 (empty) to 360 (full).
inline constexpr int GAUGE_EMPTY = 160;
inline constexpr int GAUGE_FULL = 360;
int BoundedAngle(int angle);

struct GAUGE {
    int Angle = GAUGE_EMPTY;
    ARGB Color = COLOR_NORMAL;
    bool operator==(const GAUGE&) const = default;
};
// Load in percent: full and warning above 100, alarm above 125.
GAUGE LoadGauge(int load);
// Temperature in degrees: full and warning from 100, alarm from 125.
GAUGE TemperatureGauge(int degrees);

struct CHART_BAR {
    QString Label;
    int Value = 0;
    bool operator==(const CHART_BAR&) const = default;
};

// The values of the controls without a binding.
struct UNBOUND_VALUES {
    int TemperatureValue = 0;
    GAUGE Temperature;
    GAUGE Loads[3];
    ARGB AutonomyColor = COLOR_NORMAL;
    std::vector<CHART_BAR> Chart;        // bottom bar first
    std::vector<CHART_BAR> ChartOffLine; // empty: that chart is left alone
    int CabinetTbat = -1;                // battery temperature of the shown cabinet; -1 none
};

// A UPS (or a CBX cabinet view): writes item and may write the Iout1 estimate into dev.
UNBOUND_VALUES UpdateUpsValues(SM_DEV& dev, SCREEN_LAYOUT layout, TUPSData& item);
// The totals of a CBX system.
UNBOUND_VALUES UpdateCbxSystemValues(const SM_DEV& dev, TUPSData& item);

// The highest battery temperature of a CBX system: present battery units and cabinets.
int CbxBatteryTemperature(const SM_DEV& dev);
