// blockwatch: prints, every few seconds, one line per configured device of the local agent's
// shared-memory block (the block of $KESTREL_INSTANCE, as the agent names it). It only reads
// the block.
#include "common/block/shared_memory.h"
#include "tools/blockwatch/device_line.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

namespace {

const char kUsage[] = "usage: blockwatch [--interval SECONDS] [--count ROUNDS]\n"
                      "  prints the devices of the agent's block every SECONDS (default 3),\n"
                      "  ROUNDS times (default: until stopped)\n";

struct OPTIONS {
    long Interval = 3;
    long Count = 0; // 0: until stopped
};

// Accepts a whole decimal number from low to 3600. An empty text fails on *text, and "5x" fails
// because strtol stops at the x. A number too big for long comes back as LONG_MAX, above the upper
// limit. value is written even when the result is false.
bool Number(const char* text, long low, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text && *end == '\0' && value >= low && value <= 3600;
}

bool ParseOptions(int argc, char** argv, OPTIONS& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Both options take a value, so an option at the end fails here, before argv[++i] could
        // step past the arguments.
        if (i + 1 >= argc) return false;
        if (arg == "--interval" && Number(argv[++i], 1, options.Interval)) continue;
        if (arg == "--count" && Number(argv[++i], 1, options.Count)) continue;
        return false;
    }
    return true;
}

void PrintRound(const TSharedMemory& block) {
    char clock[16];
    std::time_t now = std::time(nullptr);
    std::strftime(clock, sizeof clock, "%H:%M:%S", std::localtime(&now));
    const SM_HEADER& header = *block.GetHeader();
    if (!ReadFlag(header.Running)) std::printf("%s the agent does not run\n", clock);
    int shown = 0;
    for (int i = 0; i < SM_DEV_COUNT; ++i) {
        const SM_DEV& dev = *block.GetDevice(i);
        // An empty name marks a slot without a device. The index printed is still the slot number,
        // so lines keep their numbers when slots between them are empty.
        if (!dev.Name[0]) continue;
        std::printf("%s %s\n", clock, DeviceLine(i, dev).c_str());
        ++shown;
    }
    if (shown == 0) std::printf("%s no device configured\n", clock);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    OPTIONS options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const auto interval = std::chrono::seconds(options.Interval);
    std::unique_ptr<TSharedMemory> block;
    for (long round = 0; options.Count == 0 || round < options.Count; ++round) {
        // Sleeping before each round but the first prints at once and adds no wait after the last
        // round.
        if (round > 0) std::this_thread::sleep_for(interval);
        if (!block) {
            block = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
            // Dropping a block that did not open makes the next round try again. Once open, it is
            // kept for the remaining rounds.
            if (!block->IsOk()) block.reset();
        }
        if (block)
            PrintRound(*block);
        else
            std::printf("no block \"%s\" yet\n", SharedMemoryName().c_str());
        std::fflush(stdout);
    }
    // Reached only with --count: 1 tells the caller that no round found a block.
    return block ? 0 : 1;
}
