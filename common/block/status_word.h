// The 16-bit state summary of a device (StatusWord) with its battery time, battery charge and
// on-battery period, computed from the raw status bytes the decoders stored.
#pragma once

#include "common/block/shared_memory_block.h"

// Batcap while the link is lost.
constexpr WORD BATCAP_COMM_LOST = 255;
// Charge values above this are not a charge.
constexpr WORD CHARGE_MAX = 254;

// Nominal codes of the binary family from this one up are three-phase models.
constexpr WORD MORVA_THREE_PHASE_CODE = 3000;

// The nominal power in kVA that a binary family's nominal code stands for.
WORD MorvaNominalPower(WORD code);

// Recomputes StatusWord, Battime, Batcap and the battery period of the record at the agent
// time now. sensorAlarm: one of this device's environment sensors is in alarm.
void UpdateStatusWord(SM_DEV& dev, bool sensorAlarm, DWORD now);
// Called when UpdateStatusWord changed a record's StatusWord; none by default. The agent sets
// it so that its control cycle takes a change at once rather than at its next second.
extern void (*StatusWordChanged)();
