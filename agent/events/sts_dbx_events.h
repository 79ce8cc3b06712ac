// The event families of static transfer switches (STS) and distribution units (DBX): pairs of
// events on the raw status bytes 416-427 of the device's record and on its link, then the
// environment sensors. Their Shutdown action asks for the system shutdown like any action;
// they take part in no group and give no shutdown time.
#pragma once

#include "common/block/shared_memory_block.h"

#include <cstdint>

constexpr int STS_EVENT_COUNT = 24;
constexpr int DBX_EVENT_COUNT = 28;

// The condition of paired event 0-23 of an STS, 0-27 of a DBX.
bool StsEventCondition(const SM_DEV& dev, int event);
bool DbxEventCondition(const SM_DEV& dev, int event);

// The events of EventDevice at agent time now, their due actions and the sensor switch.
void StsEvents(std::uint32_t now);
void DbxEvents(std::uint32_t now);

// Gives the control cycle these families.
void InstallStsDbxEvents();
