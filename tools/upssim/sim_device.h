// One simulated device on the line: what it is, the state it reports and the fault it plays.
#pragma once

#include "common/config/ini_structure.h"

#include <string>

// Readdress: answers come from the next address up, as a relay that rewrites it would pass
// them on (check values right for what they carry).
enum class SIM_FAULT { None, Silence, BadCheck, Nak, Dribble, Noise, Readdress };

struct SIM_DEVICE {
    // What it is.
    BYTE Type = 21;          // 14, 25 binary; 17 KELTA; 21, 30, 31 KAVOR family
    BYTE Address = 0;        // its address on the line
    BYTE Variant = 0;        // binary: the frame variant its nominal code announces (0, 1, 2)
    bool Crc = false;        // KAVOR family: check values by CRC (announced in its GI record)
    bool ThreePhase = false; // three input and output phases
    int Kva = 10;            // nominal power
    std::string Firmware = "QFW001"; // KAVOR family: the firmware code of its GI record

    // What it reports.
    bool OnBattery = false;
    bool LowBattery = false;
    bool Overload = false;
    bool Bypass = false;
    bool Fault = false;
    int Charge = 100;     // %
    int Runtime = 45;     // minutes
    int Vin = 230;        // V
    int Vout = 230;       // V
    int Vbat = 2160;      // 0.1 V
    int Fin = 500;        // 0.1 Hz
    int Fout = 500;       // 0.1 Hz
    int Load = 35;        // %
    int Iout = 152;       // 0.1 A
    int Temperature = 25; // degrees
    BYTE Raw[16] = {};    // extra status bits, ORed into the family's status bytes

    SIM_FAULT Inject = SIM_FAULT::None;
};

bool IsSimBinary(const SIM_DEVICE& d);
bool IsSimKelta(const SIM_DEVICE& d);
bool IsSimKavor(const SIM_DEVICE& d);

// Parses "TYPE[:ADDRESS][:OPTION]..." with the options crc, three-phase, variant=N and
// firmware=CODE (six characters).
// Binary devices of type 25 default to frame variant 2, type 14 to 0. False with a reason.
bool ParseDeviceOption(const std::string& option, SIM_DEVICE& device, std::string& error);

const char* FaultName(SIM_FAULT fault);
bool ParseFault(const std::string& name, SIM_FAULT& fault);
// Whether the family can play the fault (KELTA frames have no check value, no NAK and no
// address).
bool FaultFits(const SIM_DEVICE& d, SIM_FAULT fault);
