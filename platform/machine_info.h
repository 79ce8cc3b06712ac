// What the running system tells about itself: kernel, machine, processor and memory.
#pragma once

#include <string>

// "sysname release machine" from uname(2), e.g. "Linux 6.1.0-18-amd64 x86_64"; false when
// uname fails.
bool KernelDescription(std::string& text);
// The machine's model name from the firmware tables; "" when the system does not tell.
std::string MachineModel();
// The value of the first "key : value" line of /proc/cpuinfo (e.g. "vendor_id",
// "model name", "cpu MHz"); "" when there is none.
std::string CpuInfoValue(const std::string& key);

struct MEMORY_FACTS {
    unsigned long long PhysicalTotal = 0, PhysicalFree = 0; // bytes
    unsigned long long SwapTotal = 0, SwapFree = 0;         // bytes
};
// From sysinfo(2); false when it fails.
bool GetMemoryFacts(MEMORY_FACTS& facts);
