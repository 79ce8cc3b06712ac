/*
 * Reads system facts afresh on each call, from uname, sysinfo and text files under /sys and /proc.
 * The text readers share Trimmed and give "" for a file that cannot be opened.
 */
#include "platform/machine_info.h"

#include <fstream>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace {

std::string Trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

bool KernelDescription(std::string& text) {
    utsname name{};
    if (::uname(&name) != 0) return false;
    text = std::string(name.sysname) + " " + name.release + " " + name.machine;
    return true;
}

std::string MachineModel() {
    std::ifstream in("/sys/class/dmi/id/product_name");
    std::string line;
    std::getline(in, line);
    return Trimmed(line);
}

std::string CpuInfoValue(const std::string& key) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // Splitting at the first colon keeps later colons in the value. For "model name\t: X" the
        // key loses its tab and the value its leading space.
        auto colon = line.find(':');
        if (colon != std::string::npos && Trimmed(line.substr(0, colon)) == key)
            return Trimmed(line.substr(colon + 1));
    }
    return "";
}

bool GetMemoryFacts(MEMORY_FACTS& facts) {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return false;
    // The counts are in units of mem_unit bytes: 2,000,000 units of 4096 make 8,192,000,000 bytes.
    // The wide type keeps that product from overflowing a 32-bit long.
    unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
    facts.PhysicalTotal = info.totalram * unit;
    facts.PhysicalFree = info.freeram * unit;
    facts.SwapTotal = info.totalswap * unit;
    facts.SwapFree = info.freeswap * unit;
    return true;
}
