/*
 * Checks the exact text of a device line, then the built program's output. The first test edits a
 * fresh base record for each case and compares the whole line. The second runs the program as a
 * child process, before and after creating a block of its own. Both processes find the same block
 * through KESTREL_INSTANCE, which the child inherits, so it must be set before the program starts
 * or the block is created.
 */
#include "common/block/shared_memory.h"
#include "tools/blockwatch/device_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Starts from zeroes, so the status word is 0 until a case sets bits. The name is copied without a
// terminator when it fills its field; shorter names end at the zeroes already there.
SM_DEV Record(const char* name) {
    SM_DEV dev{};
    std::memcpy(dev.Name, name, strnlen(name, sizeof dev.Name));
    std::strcpy(dev.CommText, "OK");
    std::strcpy(dev.StateText, "Normal");
    dev.DeviceType = 21;
    dev.Vin1 = 230;
    dev.Vout1 = 229;
    // Tenths of a hertz: 501 prints as 50.1 Hz.
    dev.Fout = 501;
    dev.Load1 = 35;
    // Tenths of a volt for device type 21: 2165 prints as 216.5 V.
    dev.Vbat = 2165;
    dev.Temperature = 25;
    dev.UPSShutStatus.Batcap = 100;
    dev.UPSShutStatus.Battime = 45;
    return dev;
}

// The measurements of an unedited Record, so a change to its values must be made here too.
const char kValues[] = " | Vin 230 V Vout 229 V Fout 50.1 Hz Load 35 % Vbat 216.5 V Charge 100 % "
                       "Runtime 45 min Temp 25 C";

TEST(DeviceLineTest, StateWordAndMeasurements) {
    struct Case {
        const char* what;
        void (*edit)(SM_DEV&);
        std::string expected;
    } cases[] = {
        {"normal", [](SM_DEV&) {}, "03 UPS | OK | Normal | word 0000" + std::string(kValues)},
        {"on battery and low",
         [](SM_DEV& d) { d.UPSShutStatus.StatusWord = ST_ON_BATTERY | ST_LOW_BATTERY; },
         "03 UPS | OK | Normal | word 0006 LOW_BATTERY ON_BATTERY" + std::string(kValues)},
        {"binary battery in volts",
         [](SM_DEV& d) {
             // For this type the battery voltage is in whole volts: 216 prints as 216 V, not 21.6
             // V.
             d.DeviceType = 14;
             d.Vbat = 216;
         },
         "03 UPS | OK | Normal | word 0000 | Vin 230 V Vout 229 V Fout 50.1 Hz Load 35 % "
         "Vbat 216 V Charge 100 % Runtime 45 min Temp 25 C"},
        {"link lost, values absent",
         [](SM_DEV& d) {
             d.UPSShutStatus.StatusWord = ST_COMM_LOST;
             // The charge has its own mark for an absent value, 255, where the other fields here
             // use 0xFFFF.
             d.UPSShutStatus.Batcap = 255;
             d.UPSShutStatus.Battime = 0xFFFF;
             d.Vin1 = d.Fout = d.Vbat = 0xFFFF;
         },
         "03 UPS | OK | Normal | word 8000 COMM_LOST | Vin - Vout 229 V Fout - Load 35 % Vbat - "
         "Charge - Runtime - Temp 25 C"},
    };
    for (const Case& c : cases) {
        SM_DEV dev = Record("UPS");
        c.edit(dev);
        EXPECT_EQ(DeviceLine(3, dev), c.expected) << c.what;
    }
    // A name that fills its field has no terminator.
    SM_DEV full = Record("NameOfTwentyLetters!");
    // 28 characters are the index and blank (3), the name (20) and " | OK" (5). Reading past the
    // name's field would put other characters before the bar.
    EXPECT_EQ(DeviceLine(0, full).substr(0, 28), "00 NameOfTwentyLetters! | OK");
}

// Runs command in a shell and returns what it prints, reading to the end of the output. A pipe
// that cannot be opened gives an empty text, and the exit status is not looked at.
std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
    return output;
}

TEST(BlockwatchTest, PrintsTheConfiguredDevicesOfTheBlock) {
    // The process id keeps test runs at the same time from sharing a block.
    std::string instance = "blockwatch-test-" + std::to_string(::getpid());
    ::setenv("KESTREL_INSTANCE", instance.c_str(), 1);
    // One round ends without sleeping. The redirection is needed to see error messages too, as
    // popen reads only standard output.
    std::string command = std::string(BLOCKWATCH_PROGRAM) + " --count 1 2>&1";
    EXPECT_NE(Output(command).find("yet"), std::string::npos) << "no block: nothing to read";
    {
        TSharedMemory block(SM_MODE_CREATE);
        ASSERT_TRUE(block.IsOk());
        // With the flag set, the program leaves out its line about an agent that does not run.
        WriteFlag(block.GetHeader()->Running, 1);
        *block.GetDevice(2) = Record("Second");
        std::string output = Output(command);
        EXPECT_NE(output.find(" 02 Second | OK | Normal | word 0000" + std::string(kValues)),
                  std::string::npos)
            << output;
        // Slot 0 has no name. The blanks on both sides keep a clock such as 12:00:00 from
        // matching.
        EXPECT_EQ(output.find(" 00 "), std::string::npos) << "an empty record is left out";
    }
    std::error_code ec;
    // Done while KESTREL_INSTANCE is still set, because the block's name follows it. With ec, a
    // file that is already gone raises no exception.
    std::filesystem::remove(std::filesystem::path("/dev/shm") / SharedMemoryName(), ec);
    ::unsetenv("KESTREL_INSTANCE");
}

} // namespace
