/*
 * Checks the small helpers for bits, byte order, file length and error text, and then the OS
 * version texts. The tests that look at trace output switch on the global Debug fields, capture
 * the standard streams and compare the whole text. They set the fields back before they end,
 * because all tests in the program share them.
 */
#include "common/agent_utils.h"

#include "common/debug_print.h"
#include "common/os_version.h"
#include "common/os_version_text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Bit n lies in byte n / 8 with the weight 1 << (n % 8). Bit 9 is therefore byte 1 with mask 0x02,
// the one bit set here at first.
TEST(AgentUtils, BitNumbersCountBytesThenBits) {
    std::uint8_t bytes[32] = {};
    bytes[1] = 0x02;
    EXPECT_EQ(TestBit(bytes, 9), 1);
    EXPECT_EQ(TestBit(bytes, 8), 0);
    EXPECT_EQ(TestBit(bytes, 1), 0);
    EXPECT_EQ(TestBit(nullptr, 9), 0);

    // The numbers take in both ends of the first byte, the first bit of the second, and 255, the
    // last bit of the 32 bytes. Bit 8 shares its byte with bit 9, which must survive.
    for (int n : {0, 7, 8, 100, 255}) {
        SetBit(bytes, n, 1);
        EXPECT_EQ(TestBit(bytes, n), 1) << n;
        EXPECT_EQ(bytes[n / 8] & (1 << (n % 8)), 1 << (n % 8)) << n;
        SetBit(bytes, n, 0);
        EXPECT_EQ(TestBit(bytes, n), 0) << n;
    }
    EXPECT_EQ(bytes[1], 0x02); // neighbours untouched
    // Setting a bit in a null array must simply return; the test passes by not crashing.
    SetBit(nullptr, 3, 1);
}

TEST(AgentUtils, ByteOrder) {
    EXPECT_EQ(Swap16(0x1234), 0x3412);
    EXPECT_EQ(Swap32(0x11223344u), 0x44332211u);
    EXPECT_EQ(IsBigEndian(), __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 1 : 0);
}

TEST(AgentUtils, FileLengthAndItsTrace) {
    fs::path dir = fs::temp_directory_path() / ("kestrel-utils-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "five") << "12345";
    Debug.Console = true;
    Debug.Level = 5;
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetFileLength((dir / "five").c_str()), 5u);
    EXPECT_EQ(GetFileLength((dir / "none").c_str()), 0u);
    // A folder exists but has no length as a file, so it gives 0 and is traced like a missing one.
    EXPECT_EQ(GetFileLength(dir.c_str()), 0u);
    // The trace appears at level 5 and not at 4. This call still returns the length, but the
    // expected output holds three lines for four calls.
    Debug.Level = 4;
    EXPECT_EQ(GetFileLength((dir / "five").c_str()), 5u);
    std::string output = testing::internal::GetCapturedStdout();
    Debug.Console = false;
    Debug.Level = 0;
    std::string five = (dir / "five").string(), none = (dir / "none").string();
    EXPECT_EQ(output, "\n\rFile " + five + " exist: Yes - Length: 5 By" + "\n\rFile " + none +
                          " exist: NO !!! " + "\n\rFile " + dir.string() + " exist: NO !!! ");
    fs::remove_all(dir);
}

TEST(AgentUtils, LastErrorGoesToTheTraceAndWithShowToStandardError) {
    Debug.Console = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // PrintLastError takes its text from errno, so errno is set directly before each call, with
    // nothing between that could change it.
    errno = ENOENT;
    PrintLastError(0);
    errno = EACCES;
    PrintLastError(1);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    Debug.Console = false;
    // Both errors reach the trace, but only the call with 1 also writes to standard error, there
    // with the "Error: " prefix.
    EXPECT_EQ(out, std::string(std::strerror(ENOENT)) + "\n" + std::strerror(EACCES) + "\n");
    EXPECT_EQ(err, std::string("Error: ") + std::strerror(EACCES) + "\n");
}

TEST(OSVersionText, CodeAndTextOfTheRunningSystem) {
    EXPECT_EQ(GetOSVersionCode(1), GetOSVersion());
    std::string text = OSText();
    // rfind with position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(text.rfind("Linux ", 0), 0u) << text;
    EXPECT_LE(text.size(), 121u);
}

TEST(OSVersionText, DetectedSystemNames) {
    struct Case {
        int code;
        const char* name;
    } cases[] = {{OSVER_9X, "Windows 95,98,ME"},
                 {OSVER_XP, "Windows XP"},
                 {OSVER_2008R2, "Windows Server 2008 R2"},
                 {OSVER_2016, "Windows Server 2016"},
                 {OSVER_NEWER, "NT compatible"},
                 {0, "Unknow !"},
                 {16, "Unknow !"}};
    // Codes 0 and 16 belong to no named system and share the fallback text, which must match
    // letter for letter.
    for (const Case& c : cases) EXPECT_STREQ(OSVersionName(c.code), c.name) << c.code;
}
