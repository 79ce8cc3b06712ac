// The system screen's environment sensors: which sensor.ini entry configures each of the
// selected device's six positions, and the temperature and humidity gauges with the colours
// of their thresholds.
#pragma once

#include "common/block/shared_memory_block.h"
#include "common/config/ini_structure.h"
#include "viewer/screens/ups_values.h"

#include <QString>
#include <array>

// Per position 1-6 (index 0-5): 0 no configuration, else n + 1 for the entry Sensor_n.
using SENSOR_MAP = std::array<BYTE, SENSOR_COUNT>;

// The entries of that device (a later entry for one position wins); a direct-address device
// or no selection (0xFFFE, 0xFFFF) has none.
SENSOR_MAP BuildSensorMap(const INI_STRUCTURE& ini, WORD selected);
// The entry of a map value, or null for 0.
const INI_SENSOR* MappedSensor(const INI_STRUCTURE& ini, BYTE entry);

// Kinds of a sensor position.
enum SENSOR_KIND : BYTE {
    SENSOR_TEMPERATURE = 0,
    SENSOR_HUMIDITY = 1, // temperature and humidity
    SENSOR_IN_OUT = 2,   // temperature, one digital input and one output
};

// Temperature in tenths of a degree against the configured thresholds (tenths plus 200),
// or -20.0 and 80.0 degrees without a configuration.
GAUGE SensorTemperatureGauge(const INI_SENSOR* config, int tenths);
// Humidity in percent against the configured thresholds, or 0 and 100 without.
GAUGE SensorHumidityGauge(const INI_SENSOR* config, int percent);
// Tenths of a degree as a plain decimal number: 23.5, -4, 30.
QString TenthsText(int tenths);
