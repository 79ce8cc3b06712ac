/*
 * Exercises Protect and Unprotect through a key file on disk: how the key comes into being, what
 * is kept or refused when a file is already there, and which inputs must not open. The tests seal
 * through the Sealed helper, whose first use of a path also creates the key there, so several of
 * them rely on it to set the scene. Keys live in a folder per process that is removed after each
 * test.
 */
#include "platform/data_protection.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct DataProtectionTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("kestrel-protect-" + std::to_string(getpid()));
    // SetUp does not create the "data" folder, so the first Protect has to make it as well.
    std::string key = (dir / "data" / "machine.key").string();
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Sealed(const std::string& key, std::string_view plain) {
    std::string sealed;
    // EXPECT, because GoogleTest's ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    EXPECT_EQ(Protect(key, plain, sealed), 0);
    return sealed;
}

} // namespace

TEST_F(DataProtectionTest, FirstUseMakesARootOnlyKey) {
    Sealed(key, "secret");
    struct stat info {};
    ASSERT_EQ(::stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, static_cast<off_t>(PROTECT_KEY_SIZE));
    // The braces stand for the end iterator. A count of 1 is the key alone, with no temporary
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(key).parent_path()), {}), 1);
}

TEST_F(DataProtectionTest, RoundTripsWithAFreshNonceEachTime) {
    // The explicit length keeps the zero byte: a, 0, b and 0xFF make 4 bytes, where the plain
    // literal would stop after the first.
    const std::string binary("a\0b\xFF", 4);
    for (const std::string& plain : {std::string(), std::string("secret"), binary}) {
        std::string first = Sealed(key, plain);
        std::string second = Sealed(key, plain);
        EXPECT_EQ(first.size(), plain.size() + PROTECT_OVERHEAD);
        // Equal plain text must not give equal output, not even for the empty string, whose sealed
        // form is PROTECT_OVERHEAD bytes long.
        EXPECT_NE(first, second);
        EXPECT_EQ(Unprotect(key, first), plain);
        EXPECT_EQ(Unprotect(key, second), plain);
    }
}

TEST_F(DataProtectionTest, KeepsAKeyThatIsAlreadyThere) {
    fs::create_directories(fs::path(key).parent_path());
    const std::string existing(PROTECT_KEY_SIZE, 'k');
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // Protect reads it.
    std::ofstream(key, std::ios::binary) << existing;
    std::string sealed = Sealed(key, "secret");
    EXPECT_EQ(ReadAll(key), existing);
    EXPECT_EQ(Unprotect(key, sealed), "secret");
}

TEST_F(DataProtectionTest, RefusesAKeyFileOfTheWrongSize) {
    fs::create_directories(fs::path(key).parent_path());
    std::ofstream(key, std::ios::binary) << "short";
    std::string sealed;
    EXPECT_EQ(Protect(key, "secret", sealed), EINVAL);
    // The odd file must survive the refusal, since replacing a key makes whatever was sealed with
    // it unreadable.
    EXPECT_EQ(ReadAll(key), "short");
}

TEST_F(DataProtectionTest, RefusesAnotherKeyChangedBytesAndShortInput) {
    std::string sealed = Sealed(key, "secret");
    std::string otherKey = (dir / "other.key").string();
    // Sealing anything creates the second key. Without it Unprotect would fail for lack of a key
    // file and prove nothing about a wrong key.
    Sealed(otherKey, "x");
    EXPECT_EQ(Unprotect(otherKey, sealed), std::nullopt);
    // Flips the lowest bit of one byte at a time, so no position in the sealed text may go
    // unchecked by Unprotect.
    for (size_t i = 0; i < sealed.size(); ++i) {
        std::string changed = sealed;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        EXPECT_EQ(Unprotect(key, changed), std::nullopt) << i;
    }
    // One byte less than the sealed form of an empty text, so this cannot be a complete input.
    EXPECT_EQ(Unprotect(key, sealed.substr(0, PROTECT_OVERHEAD - 1)), std::nullopt);
    EXPECT_EQ(Unprotect(key, sealed.substr(1)), std::nullopt);
}

TEST_F(DataProtectionTest, UnprotectNeverMakesAKey) {
    EXPECT_EQ(Unprotect(key, std::string(40, 'x')), std::nullopt);
    EXPECT_FALSE(fs::exists(key));
}

// Eight threads race to create the key. If two of them each sealed with a key of their own, the
// text of the one whose key did not stay on disk would fail to open below. Each thread writes only
// its own element, and the vector is not resized meanwhile.
TEST_F(DataProtectionTest, ConcurrentFirstUsesShareOneKey) {
    std::vector<std::string> sealed(8);
    std::vector<std::thread> threads;
    for (auto& out : sealed)
        threads.emplace_back([&out, this] { ASSERT_EQ(Protect(key, "shared", out), 0); });
    for (auto& thread : threads) thread.join();
    for (const auto& one : sealed) EXPECT_EQ(Unprotect(key, one), "shared");
}
