/*
 * Prints the start-up banner through DebugPrint and, in a console run, copies the debug flags into
 * the shared-memory header. PrintSystemInfo drives the helpers: the OS and version lines need no
 * shared block, and the rest runs only when SMHeader is set. PrintBlockFacts comes before
 * PublishDebugFlags, so the banner shows Debug.Log as it was before the INI value could switch it
 * on.
 */
#include "common/system_info.h"

#include "common/agent_utils.h"
#include "common/block/shared_memory.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"
#include "common/os_version_text.h"
#include "common/protocol/udp_records.h"
#include "platform/machine_info.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The divisions by it round down, so anything under 1048576 bytes prints as 0 MB.
constexpr unsigned long long MB = 1048576;

void PrintBlockFacts(SM_HEADER& header) {
    DebugPrint("\n");
    // The precision stops the print at the field's size, so a name that fills the field without a
    // terminating zero is not read past its end.
    DebugPrintf("Dir: %.*s \n", int(sizeof header.Dir), header.Dir);
    DebugPrintf("EventLogFile: %.*s \n", int(sizeof header.EventLogFile), header.EventLogFile);
    DebugPrintf("DataLogFile: %sxx%s \n", "data_", ".log");
    DebugPrintf("INI structure size: %u \n", unsigned(sizeof(INI_STRUCTURE)));
    DebugPrintf("Device data size: %u (%u) \n", unsigned(SM_DEVICE_DATA_SIZE),
                unsigned(UDP_DEVDATA_SIZE));
    DebugPrintf("Debug mode: %u [DM:%u,DL:%u,INI.DM:%u,INI.DL:%u]\n", unsigned(Debug.Level),
                unsigned(Debug.Console), unsigned(Debug.Log), unsigned(INI.System.DebugMode),
                unsigned(INI.System.DebugLog));
}

// A console run tells the other programs how it traces.
void PublishDebugFlags(SM_HEADER& header) {
    // Without a console the header keeps the flags it already has.
    if (!Debug.Console) return;
    header.DebugMode = INI.System.DebugMode;
    // The INI value can only switch the log on. A log that is already on stays on with
    // INI.System.DebugLog at 0, and the header then gets 1.
    if (!Debug.Log) Debug.Log = INI.System.DebugLog != 0;
    header.DebugLog = Debug.Log ? 1 : 0;
}

void PrintBuildSizes() {
    DebugPrintf("\n UDP header size: %i By", int(sizeof(UDP_HEADER)));
    DebugPrintf("\n WORD size: %i By   BYTE size: %i By", int(sizeof(std::uint16_t)),
                int(sizeof(std::uint8_t)));
    DebugPrintf("\n Time_t size: %i By   Long size: %i By", int(sizeof(std::time_t)),
                int(sizeof(long)));
    DebugPrintf("\n DWORD size: %i By   Pointer size: %i By", int(sizeof(std::uint32_t)),
                int(sizeof(void*)));
    DebugPrint(IsBigEndian() ? "\n Byte order : BIG ENDIAN \n"
                             : "\n Byte order : LITTLE ENDIAN \n");
}

void PrintSupport(bool viewerLines) {
    if (viewerLines) DebugPrint("\n Modem support: Yes");
    DebugPrint("\n SNMP support: Yes");
    DebugPrint("\n HTTP support: Yes");
    DebugPrint("\n GSM support: Yes");
    if (viewerLines) DebugPrint("\n WAP support: Yes");
    DebugPrint("\nComputer information ...");
}

void PrintMachine() {
    std::string model = MachineModel();
    if (!model.empty()) DebugPrintf("\n     PC Identifier: %s", model.c_str());
    std::string vendor = CpuInfoValue("vendor_id");
    if (!vendor.empty()) DebugPrintf("\n     CPU Vendor Identifier: %s", vendor.c_str());
    std::string cpu = CpuInfoValue("model name");
    if (!cpu.empty()) DebugPrintf("\n     CPU model: %s", cpu.c_str());
    std::string mhz = CpuInfoValue("cpu MHz");
    // strtoul stops at the decimal point, so "2893.202" prints as 2893.
    if (!mhz.empty())
        DebugPrintf("\n     CPU frequency: %lu Mhz", std::strtoul(mhz.c_str(), nullptr, 10));
}

void PrintMemory() {
    MEMORY_FACTS m;
    // A total of zero would make the percentage below divide by zero.
    if (!GetMemoryFacts(m) || !m.PhysicalTotal) return;
    unsigned long long used = m.PhysicalTotal - m.PhysicalFree;
    // Multiplying first keeps the fraction: 6 GB used of 8 GB gives 75, while dividing first would
    // give 0.
    DebugPrintf("\n     Memory load: %llu %%", used * 100 / m.PhysicalTotal);
    DebugPrintf("\n     Physical memory: %llu MB [free: %llu MB]", m.PhysicalTotal / MB,
                m.PhysicalFree / MB);
    DebugPrintf("\n     Paging file: %llu MB [free: %llu MB]", m.SwapTotal / MB, m.SwapFree / MB);
    DebugPrintf("\n     Virtual memory: %llu MB [free: %llu MB]",
                (m.PhysicalTotal + m.SwapTotal) / MB, (m.PhysicalFree + m.SwapFree) / MB);
}

} // namespace

int PrintSystemInfo(bool viewerLines) {
    DebugPrint("\n");
    DebugPrint(OSText());
    DebugPrint("\n");
    DebugPrintf("KESTREL - %.31s", KESTREL_VERSION_TEXT);
    DebugPrint("\n");
    // The OS and version lines are already out here, so the caller's 1 means a short banner, not a
    // missing one.
    if (!SMHeader) return 1;
    PrintBlockFacts(*SMHeader);
    PublishDebugFlags(*SMHeader);
    if (Debug.Level >= 3) PrintBuildSizes();
    PrintSupport(viewerLines);
    PrintMachine();
    PrintMemory();
    DebugPrint("\n\r");
    return 0;
}
