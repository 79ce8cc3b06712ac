/*
 * Turns the text forms of a simulated device and its fault into values, and tells which faults a
 * device's family can play. A device description is split at colons, the type is checked first,
 * and the address and options then fill in a fresh record. Fault names are looked up in one table
 * for both directions, so text and value can't drift apart.
 */
#include "tools/upssim/sim_device.h"

#include "common/block/frame_checksum.h"
#include "common/config/device_type.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

constexpr struct {
    SIM_FAULT Fault;
    const char* Name;
} kFaults[] = {
    {SIM_FAULT::None, "none"},           {SIM_FAULT::Silence, "silence"},
    {SIM_FAULT::BadCheck, "badcheck"},   {SIM_FAULT::Nak, "nak"},
    {SIM_FAULT::Dribble, "dribble"},     {SIM_FAULT::Noise, "noise"},
    {SIM_FAULT::Readdress, "readdress"},
};

// An empty text gives no parts at all, while two separators in a row give an empty part between
// them.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
    return parts;
}

// The whole text must be a number: for 12x the end pointer stops at x, and for empty text it
// already points at the null, hence the extra test. value is written even on failure.
bool ParseNumber(const std::string& text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

bool ApplyOption(const std::string& option, SIM_DEVICE& device) {
    long variant;
    if (option == "crc")
        device.Crc = true;
    else if (option == "three-phase")
        device.ThreePhase = true;
    else if (option.rfind("variant=", 0) == 0 && ParseNumber(option.substr(8), 0, 2, variant))
        device.Variant = static_cast<BYTE>(variant);
    else if (option.rfind("firmware=", 0) == 0 && option.size() == 15)
        device.Firmware = option.substr(9);
    else
        return false;
    return true;
}

} // namespace

bool IsSimBinary(const SIM_DEVICE& d) {
    return IsBinaryFamily(d.Type);
}
bool IsSimKelta(const SIM_DEVICE& d) {
    return IsKeltaFamily(d.Type);
}
bool IsSimKavor(const SIM_DEVICE& d) {
    return IsKavorFamily(d.Type);
}

bool ParseDeviceOption(const std::string& option, SIM_DEVICE& device, std::string& error) {
    auto parts = Split(option, ':');
    long type, address;
    // The range test comes before the casts to BYTE, since 270 would be cut to 14 and pass as a
    // binary type.
    if (parts.empty() || !ParseNumber(parts[0], 0, 255, type) ||
        !(IsBinaryFamily(static_cast<BYTE>(type)) || IsKeltaFamily(static_cast<BYTE>(type)) ||
          IsKavorFamily(static_cast<BYTE>(type)))) {
        error = "device type must be 14, 25, 17, 21, 30 or 31: " + option;
        return false;
    }
    device = SIM_DEVICE{};
    device.Type = static_cast<BYTE>(type);
    // Set before the options are read, so that variant=N can override it.
    device.Variant = device.Type == DEVTYPE_MORVA_LONG ? 2 : 0;
    if (parts.size() > 1) {
        if (!ParseNumber(parts[1], 0, 255, address)) {
            error = "bad address in " + option;
            return false;
        }
        device.Address = static_cast<BYTE>(address);
    }
    // Options start at the third part, so one can follow only after an address.
    for (size_t i = 2; i < parts.size(); ++i) {
        if (!ApplyOption(parts[i], device)) {
            error = "unknown option \"" + parts[i] + "\" in " + option;
            return false;
        }
    }
    return true;
}

const char* FaultName(SIM_FAULT fault) {
    for (const auto& f : kFaults)
        if (f.Fault == fault) return f.Name;
    return "none";
}

bool ParseFault(const std::string& name, SIM_FAULT& fault) {
    for (const auto& f : kFaults) {
        if (name == f.Name) {
            fault = f.Fault;
            return true;
        }
    }
    return false;
}

bool FaultFits(const SIM_DEVICE& d, SIM_FAULT fault) {
    if (fault == SIM_FAULT::Nak) return IsSimKavor(d);
    if (fault == SIM_FAULT::BadCheck || fault == SIM_FAULT::Readdress) return !IsSimKelta(d);
    return true;
}
