// The environment sensors of a device (sensor.ini): the eight sensor conditions that every
// event family uses, each sensor's alarm state with its hysteresis, the device's sensor alarm
// (ST_SENSOR_ALARM) and the switch that drives a sensor's digital output through command 15.
#pragma once

#include "common/block/shared_memory_block.h"

#include <cstdint>

// The sensor conditions by their UPS event numbers; STS events are these + 2, DBX + 6.
enum SENSOR_CONDITION : int {
    SENSOR_TEMP_HIGH = 22,
    SENSOR_TEMP_LOW = 23,
    SENSOR_TEMP_NORMAL = 24,
    SENSOR_HUM_HIGH = 25,
    SENSOR_HUM_LOW = 26,
    SENSOR_HUM_NORMAL = 27,
    SENSOR_INPUT_ALARM = 28,
    SENSOR_INPUT_NORMAL = 29,
};
constexpr int SENSOR_CONDITION_COUNT = 8;

// Sensor condition 22-29 of EventDevice: true when one of its sensors reports it. Moves the
// sensors' alarm states, sets SensorAlarmMask to the sensors that reported and notes a sensor
// in or still in alarm for the device.
bool SensorCondition(int condition);
// Switches the digital outputs of EventDevice's input/output sensors on while the device is in
// alarm (or a sensor is), and off again, each change one command 15.
void SensorCommandSwitch();

// Every sensor back to normal (the event tables are new).
void ResetSensorStates();
// Before a device's events: none of its sensors is in alarm yet.
void ClearSensorAlarm();
// After the device's events, their sensor alarm in one step: for a local device through its
// decoder state, for one served elsewhere straight into its StatusWord.
void PublishSensorAlarm();

// Bit s is set while the output of sensor s is switched on.
std::uint32_t SensorSwitchMask();

// Gives the event tables these conditions and the switch.
void InstallSensorEvents();
