/*
 * Carries out one text command on the simulated devices and returns the reply text. ExecuteControl
 * splits the line at white space, checks the command and the device number, and passes the words
 * to Set, Inject or Get. Two tables tie key names to SIM_DEVICE members and serve both setting and
 * printing, so a key added there works in both directions. Devices are changed in place, and only
 * after the value has passed its checks, so an error reply leaves them as they were.
 */
#include "tools/upssim/control_commands.h"

#include <cstdlib>
#include <sstream>

namespace {

struct FLAG_KEY {
    const char* Name;
    // A pointer to member names the field without a device; d.*f.Field applies it to the one
    // addressed.
    bool SIM_DEVICE::*Field;
};
constexpr FLAG_KEY kFlags[] = {
    {"battery", &SIM_DEVICE::OnBattery}, {"low", &SIM_DEVICE::LowBattery},
    {"overload", &SIM_DEVICE::Overload}, {"bypass", &SIM_DEVICE::Bypass},
    {"fault", &SIM_DEVICE::Fault},       {"crc", &SIM_DEVICE::Crc},
};

struct NUMBER_KEY {
    const char* Name;
    int SIM_DEVICE::*Field;
    // Highest accepted value, itself included; the lowest is 0 for these keys.
    int Max;
};
constexpr NUMBER_KEY kNumbers[] = {
    {"charge", &SIM_DEVICE::Charge, 255}, {"runtime", &SIM_DEVICE::Runtime, 99999},
    {"vin", &SIM_DEVICE::Vin, 999},       {"vout", &SIM_DEVICE::Vout, 999},
    {"vbat", &SIM_DEVICE::Vbat, 9999},    {"fin", &SIM_DEVICE::Fin, 999},
    {"fout", &SIM_DEVICE::Fout, 999},     {"load", &SIM_DEVICE::Load, 255},
    {"iout", &SIM_DEVICE::Iout, 9999},    {"temperature", &SIM_DEVICE::Temperature, 255},
    {"kva", &SIM_DEVICE::Kva, 6000},
};

// The whole word must be a number: "12x", "-1" and an empty word fail. A number too large for long
// is returned by strtol as the largest long, which the max test then refuses. value is overwritten
// even on failure, so use it only after true.
bool ToNumber(const std::string& text, long max, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= 0 && value <= max;
}

std::string Error(const std::string& why) {
    return "error: " + why;
}

std::string SetRaw(SIM_DEVICE& d, const std::vector<std::string>& w) {
    long index, value;
    // The word count is tested first, because w[3] and w[4] exist only when it is right.
    if (w.size() != 5 || !ToNumber(w[3], 15, index) || !ToNumber(w[4], 255, value))
        return Error("usage: set N raw I V (I 0-15, V 0-255)");
    if (IsSimKelta(d)) return Error("KELTA devices have no raw status bytes");
    d.Raw[index] = static_cast<unsigned char>(value);
    return "ok";
}

std::string Set(SIM_DEVICE& d, const std::vector<std::string>& w) {
    // Raw takes two values and so five words; it has to branch off before the four-word check.
    if (w.size() >= 3 && w[2] == "raw") return SetRaw(d, w);
    if (w.size() != 4) return Error("usage: set N KEY VALUE");
    for (const auto& f : kFlags) {
        if (w[2] != f.Name) continue;
        if (w[3] != "on" && w[3] != "off") return Error("value must be on or off");
        d.*f.Field = w[3] == "on";
        return "ok";
    }
    long value;
    // Handled outside the number table because the field is not an int and the key applies to
    // binary devices only.
    if (w[2] == "variant") {
        if (!IsSimBinary(d) || !ToNumber(w[3], 2, value))
            return Error("variant is 0-2, binary only");
        d.Variant = static_cast<unsigned char>(value);
        return "ok";
    }
    for (const auto& n : kNumbers) {
        if (w[2] != n.Name) continue;
        if (!ToNumber(w[3], n.Max, value))
            return Error(w[2] + " must be 0-" + std::to_string(n.Max));
        d.*n.Field = static_cast<int>(value);
        return "ok";
    }
    return Error("unknown key " + w[2]);
}

std::string Inject(SIM_DEVICE& d, const std::vector<std::string>& w) {
    SIM_FAULT fault;
    if (w.size() != 3 || !ParseFault(w[2], fault))
        return Error("usage: inject N none|silence|badcheck|nak|dribble|noise|readdress");
    if (!FaultFits(d, fault)) return Error(w[2] + " does not fit this device's frames");
    d.Inject = fault;
    return "ok";
}

std::string State(const SIM_DEVICE& d) {
    std::ostringstream out;
    // The int() casts make byte-sized fields print as numbers instead of characters.
    out << "type=" << int(d.Type) << " address=" << int(d.Address) << " variant=" << int(d.Variant)
        << " three-phase=" << (d.ThreePhase ? "on" : "off");
    for (const auto& f : kFlags) out << ' ' << f.Name << '=' << (d.*f.Field ? "on" : "off");
    for (const auto& n : kNumbers) out << ' ' << n.Name << '=' << d.*n.Field;
    out << " raw=";
    for (int i = 0; i < 16; ++i) out << (i ? "," : "") << int(d.Raw[i]);
    out << " inject=" << FaultName(d.Inject);
    return out.str();
}

// Looks the key up in the text from State, so type, address, raw and inject can be read although
// Set has no such keys. Matching up to the "=" demands the full name: "vin" finds "vin=230" and
// returns "230".
std::string Get(const SIM_DEVICE& d, const std::vector<std::string>& w) {
    std::string state = State(d);
    if (w.size() == 2) return state;
    if (w.size() != 3) return Error("usage: get N [KEY]");
    std::istringstream items(state);
    for (std::string item; items >> item;)
        if (item.rfind(w[2] + "=", 0) == 0) return item.substr(w[2].size() + 1);
    return Error("unknown key " + w[2]);
}

} // namespace

std::string ExecuteControl(std::vector<SIM_DEVICE>& devices, const std::string& line,
                           unsigned long framesReceived) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) return Error("empty command");
    // The one command without a device number, so it is answered before that number is checked.
    if (w[0] == "frames" && w.size() == 1) return std::to_string(framesReceived);
    if (w[0] != "set" && w[0] != "get" && w[0] != "inject") return Error("unknown command " + w[0]);
    long number;
    // Device numbers start at 1, but ToNumber accepts 0, hence the extra test. With no devices the
    // maximum is 0 and the command is refused.
    if (w.size() < 2 || !ToNumber(w[1], static_cast<long>(devices.size()), number) || number == 0)
        return Error("no device " + (w.size() < 2 ? std::string() : w[1]));
    SIM_DEVICE& d = devices[static_cast<size_t>(number - 1)];
    if (w[0] == "set") return Set(d, w);
    if (w[0] == "inject") return Inject(d, w);
    return Get(d, w);
}
