// The HTML status pages: one refresh with 32 devices whose records change every cycle, so
// that every refresh writes all 35 pages (median and maximum over 100 refreshes).
#include "agent/network/html_pages.h"
#include "common/block/shared_memory.h"
#include "common/config/ini_structure.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Times RefreshHtmlPages inside this process, on a private block with made-up records and a
// temporary output folder. Each round changes the records and moves the time on, then measures the
// one call by hand. The same measurements feed the benchmark's own report and the median and
// maximum counters.
constexpr int REFRESHES = 100;
constexpr int DEVICES = 32;

void RefreshAllPages(benchmark::State& state) {
    TSharedMemory block(SM_MODE_PRIVATE);
    std::memset(&INI, 0, sizeof INI);
    // $TMPDIR, /tmp unless set: the figures depend on its file system.
    std::string folder = (std::filesystem::temp_directory_path() / "kestrel-html-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("no folder");
        return;
    }
    INI.Network.HTTP = 1;
    std::snprintf(INI.Network.HTTPPath, sizeof INI.Network.HTTPPath, "%s", folder.c_str());
    for (int k = 0; k < DEVICES; ++k) {
        SM_DEV& d = *SMDevices[k];
        std::snprintf(d.Name, sizeof d.Name, "Rack %02d UPS", k + 1);
        std::snprintf(d.CurrentStateText, sizeof d.CurrentStateText, "On line");
        std::snprintf(d.CommText, sizeof d.CommText, "OK");
        d.DeviceType = 21;
    }
    std::uint32_t now = 1000;
    std::vector<double> millis;
    millis.reserve(REFRESHES);
    for (auto _ : state) {
        // The value follows the time: 1000 gives 200, 1049 gives 249 and 1050 gives 200 again. All
        // devices get the same value in a round.
        for (int k = 0; k < DEVICES; ++k) SMDevices[k]->Vin1 = static_cast<WORD>(200 + now % 50);
        // Moves the time on by one refresh period without waiting for it.
        now += HTML_REFRESH_SECONDS;
        auto start = Clock::now();
        RefreshHtmlPages(now);
        std::chrono::duration<double> took = Clock::now() - start;
        // The library expects seconds here; the list below holds milliseconds.
        state.SetIterationTime(took.count());
        millis.push_back(took.count() * 1e3);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::sort(millis.begin(), millis.end());
    // With 100 samples this is index 50 of the sorted list, the upper of the two middle values.
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["max_ms"] = millis.back();
}
// UseManualTime makes the report use SetIterationTime, which leaves out the changes to the
// records. The fixed count keeps the library from choosing its own.
BENCHMARK(RefreshAllPages)->Iterations(REFRESHES)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
