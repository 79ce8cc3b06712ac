// Device record 0 as the agent leaves it for two devices: a three-phase MORVA and a
// single-phase KAVOR, with values that tell every field apart.
#pragma once

#include "common/block/shared_memory_block.h"
#include "common/config/device_type.h"

#include <cstring>

namespace mib_test {

inline void FillMorva(SM_DEV& d) {
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.Name, "Server room");
    d.DeviceType = DEVTYPE_MORVA;
    d.NominalCode = 3100; // three-phase output
    d.FirmwareCode = 412;
    d.Vin1 = 229, d.Vin2 = 231, d.Vin3 = 228;
    d.Iin1 = 11, d.Iin2 = 12, d.Iin3 = 13;
    d.Fin = 499;
    d.Vout1 = 230, d.Vout2 = 232, d.Vout3 = 227;
    d.Iout1 = 21, d.Iout2 = 22, d.Iout3 = 23;
    d.Load1 = 41, d.Load2 = 42, d.Load3 = 43;
    d.Fout = 500;
    d.Vbat = 272;
    d.Ibat = 3;
    d.Temperature = 27;
    d.Vbypass1 = 226, d.Vbypass2 = 225, d.Vbypass3 = 224;
    d.Fbypass = 501;
    d.NompowerKVA = 10;
    d.BatteryTemperature = 99; // not a KAVOR: never served
    d.UPSShutStatus.Battime = 37;
    d.UPSShutStatus.Batcap = 96;
    d.UPSShutStatus.SecondsOnBattery = 0;
    d.UPSShutStatus.BatteryCount = 4;
}

inline void FillKavor(SM_DEV& d) {
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.Name, "Lab rack");
    std::memcpy(d.ModelText, "KAVOR 3000 ONLIN", 16); // all 16 bytes, no terminator
    d.DeviceType = DEVTYPE_KAVOR;
    d.IOConf = '1'; // single-phase in and out
    d.FirmwareCode = 207;
    d.Vin1 = 233, d.Vin2 = VALUE_NOT_AVAILABLE, d.Vin3 = VALUE_NOT_AVAILABLE;
    d.Iin1 = 5, d.Iin2 = VALUE_NOT_AVAILABLE, d.Iin3 = VALUE_NOT_AVAILABLE;
    d.Fin = 500;
    d.Vout1 = 230, d.Vout2 = VALUE_NOT_AVAILABLE, d.Vout3 = VALUE_NOT_AVAILABLE;
    d.Iout1 = 4, d.Iout2 = VALUE_NOT_AVAILABLE, d.Iout3 = VALUE_NOT_AVAILABLE;
    d.Load1 = 35, d.Load2 = VALUE_NOT_AVAILABLE, d.Load3 = VALUE_NOT_AVAILABLE;
    d.Fout = 500;
    d.Vbat = 82;
    d.Ibat = VALUE_NOT_AVAILABLE;
    d.Temperature = 31; // a KAVOR's battery temperature is its own field
    d.BatteryTemperature = 24;
    d.Vbypass1 = 231, d.Vbypass2 = VALUE_NOT_AVAILABLE, d.Vbypass3 = VALUE_NOT_AVAILABLE;
    d.Fbypass = 499;
    d.UPSShutStatus.Battime = VALUE_NOT_AVAILABLE;
    d.UPSShutStatus.Batcap = 100;
    d.UPSShutStatus.BatteryCount = 1;
}

} // namespace mib_test
