/*
 * Checks how the mail password is sealed with a key file, opened again, and kept in the fixed
 * Password field of INI_EMAILCONFIG. Two stored forms exist: the protected one, which begins with
 * "01", and an older one that only shifts each byte by its position. The tests cover reading both,
 * telling them apart and rewriting the older one. Each call passes a key path in the test's own
 * folder, so the machine's real key is not touched.
 */
#include "common/config/email_password.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct EmailPasswordTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("kestrel-mailpw-" + std::to_string(getpid()));
    // No test writes this file itself; the first ProtectEmailPassword call has to create it.
    std::string key = (dir / "machine.key").string();
    // Its folder does not exist either, so sealing with this key must create the folder as well.
    std::string otherKey = (dir / "other" / "machine.key").string();
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    std::string Stored(const std::string& plain) {
        std::string stored;
        // ASSERT cannot be used in a function that returns a value, so a failure is recorded here
        // and the test goes on.
        EXPECT_EQ(ProtectEmailPassword(plain, stored, key), 0);
        return stored;
    }
};

// The older form: byte i of the password plus i, modulo 256.
std::string OlderForm(const std::string& plain) {
    // "secret" becomes "sfeuiy": s+0, e+1, c+2, r+3, e+4, t+5. The cast to unsigned char keeps
    // bytes above 0x7F from being added as negative numbers.
    std::string stored;
    for (size_t i = 0; i < plain.size(); ++i)
        stored += static_cast<char>(static_cast<unsigned char>(plain[i]) + i);
    return stored;
}

} // namespace

TEST_F(EmailPasswordTest, ProtectedFormRoundTripsAndFitsTheField) {
    // The samples are plain text, UTF-8 bytes, characters with a meaning in configuration files,
    // and the longest password allowed.
    for (const std::string& plain :
         std::vector<std::string>{"secret", "p\xC3\xA4ssw\xC3\xB6rd", "a:b c\"d'e;f",
                                  std::string(EMAIL_PASSWORD_MAX_LENGTH, 'x')}) {
        std::string stored = Stored(plain);
        EXPECT_TRUE(stored.starts_with("01")) << stored;
        EXPECT_EQ(stored.find(plain), std::string::npos);
        INI_EMAILCONFIG config{};
        // Strictly less leaves room for the terminating zero, and the check has to come before the
        // strcpy.
        ASSERT_LT(stored.size(), sizeof config.Password);
        std::strcpy(config.Password, stored.c_str());
        EXPECT_EQ(UnprotectEmailPassword(config.Password, key), plain);
    }
}

TEST_F(EmailPasswordTest, EmptyPasswordStaysEmpty) {
    EXPECT_EQ(Stored(""), "");
    EXPECT_EQ(UnprotectEmailPassword("", key), "");
}

TEST_F(EmailPasswordTest, RefusesAPasswordThatDoesNotFit) {
    EXPECT_EQ(EMAIL_PASSWORD_MAX_LENGTH, 51u);
    std::string stored = "untouched";
    EXPECT_EQ(ProtectEmailPassword(std::string(EMAIL_PASSWORD_MAX_LENGTH + 1, 'x'), stored, key),
              EMSGSIZE);
    // A refusal empties the output, so a caller cannot take an earlier value for the result.
    EXPECT_EQ(stored, "");
}

TEST_F(EmailPasswordTest, ReadsTheOlderForm) {
    // The bytes 0xFF and 0xFE test the wrap: at index 3, 255 + 3 = 258 is stored as 2, and reading
    // must undo that.
    for (const std::string& plain : std::vector<std::string>{
             "secret", "abc\xFF\xFE", "0123456789ABCDEF", std::string(63, 'q')})
        EXPECT_EQ(UnprotectEmailPassword(OlderForm(plain), key), plain) << plain;
    // Values that begin like the protected form but are not shaped like it.
    const std::string tooShort = "01" + std::string(54, 'A');
    // 58 digits are an even number, so only the final G spoils this value. The next one has valid
    // digits but 57 of them, which do not pair into bytes.
    const std::string notHex = "01" + std::string(57, 'A') + "G";
    const std::string oddLength = "01" + std::string(57, 'A');
    for (const std::string& stored : {tooShort, notHex, oddLength}) {
        std::string plain;
        // The expected text comes from undoing the older form by hand, subtracting each byte's
        // index.
        for (size_t i = 0; i < stored.size(); ++i)
            plain += static_cast<char>(static_cast<unsigned char>(stored[i]) - i);
        EXPECT_EQ(UnprotectEmailPassword(stored, key), plain) << stored;
    }
}

TEST_F(EmailPasswordTest, AProtectedValueThatCannotBeOpenedIsNotGuessed) {
    std::string stored = Stored("secret");
    // Another machine's key.
    std::string other;
    ASSERT_EQ(ProtectEmailPassword("x", other, otherKey), 0);
    // The result is no value at all, rather than an empty or garbled password that a caller might
    // send.
    EXPECT_EQ(UnprotectEmailPassword(stored, otherKey), std::nullopt);
    // One changed digit anywhere after the prefix.
    for (size_t i = 2; i < stored.size(); ++i) {
        std::string changed = stored;
        // The replacement differs from the old digit at each position. The loop starts after the
        // prefix because a value without "01" would be read as the older form instead of being
        // refused.
        changed[i] = changed[i] == '0' ? '1' : '0';
        EXPECT_EQ(UnprotectEmailPassword(changed, key), std::nullopt) << i;
    }
    // No key to read.
    fs::remove(key);
    EXPECT_EQ(UnprotectEmailPassword(stored, key), std::nullopt);
}

TEST_F(EmailPasswordTest, ProtectReportsAnUnreachableKey) {
    // A plain file in the place of the key's folder makes the path unreachable, even for root, and
    // gives ENOTDIR.
    std::ofstream(dir / "file") << "x";
    std::string stored = "untouched";
    EXPECT_EQ(ProtectEmailPassword("secret", stored, (dir / "file" / "machine.key").string()),
              ENOTDIR);
    EXPECT_EQ(stored, "");
}

TEST_F(EmailPasswordTest, TellsTheOlderFormFromTheProtectedOne) {
    // An empty password counts as neither form, so there is nothing to convert.
    EXPECT_FALSE(IsOlderEmailPassword(""));
    EXPECT_FALSE(IsOlderEmailPassword(Stored("secret")));
    EXPECT_TRUE(IsOlderEmailPassword(OlderForm("secret")));
    EXPECT_TRUE(IsOlderEmailPassword("01" + std::string(57, 'A'))); // not shaped as protected
}

TEST_F(EmailPasswordTest, StoringIntoTheFieldProtectsOrKeepsWhatWasThere) {
    INI_EMAILCONFIG config{};
    std::strcpy(config.Password, "before");
    ASSERT_EQ(StoreEmailPassword("secret", config.Password, key), 0);
    EXPECT_FALSE(IsOlderEmailPassword(config.Password));
    EXPECT_EQ(UnprotectEmailPassword(config.Password, key), "secret");

    const std::string sealed = config.Password;
    EXPECT_EQ(
        StoreEmailPassword(std::string(EMAIL_PASSWORD_MAX_LENGTH + 1, 'x'), config.Password, key),
        EMSGSIZE);
    // The field differs here from the output string of ProtectEmailPassword, which a refusal
    // empties: the password already stored stays usable.
    EXPECT_EQ(config.Password, sealed) << "a refused password changes nothing";
    // Storing an empty password clears the field and is not an error.
    ASSERT_EQ(StoreEmailPassword("", config.Password, key), 0);
    EXPECT_EQ(std::string(config.Password), "");
}

TEST_F(EmailPasswordTest, AnOlderFormIsRewrittenProtectedInPlace) {
    INI_EMAILCONFIG config{};
    std::strcpy(config.Password, OlderForm("old secret").c_str());
    ASSERT_EQ(ProtectOlderEmailPassword(config.Password, key), 0);
    const std::string stored = config.Password;
    EXPECT_TRUE(stored.starts_with("01")) << stored;
    EXPECT_EQ(UnprotectEmailPassword(stored, key), "old secret");
    // Already protected or empty: nothing changes.
    ASSERT_EQ(ProtectOlderEmailPassword(config.Password, key), 0);
    EXPECT_EQ(config.Password, stored);
    INI_EMAILCONFIG empty{};
    ASSERT_EQ(ProtectOlderEmailPassword(empty.Password, key), 0);
    EXPECT_EQ(empty.Password[0], '\0');
}

TEST_F(EmailPasswordTest, AnOlderFormThatCannotBeProtectedIsKept) {
    INI_EMAILCONFIG config{};
    // 52 characters fit the field in the older form, but are one too many for the protected form.
    // The older value must then stay, or the password would be lost.
    const std::string older = OlderForm(std::string(EMAIL_PASSWORD_MAX_LENGTH + 1, 'y'));
    std::strcpy(config.Password, older.c_str());
    EXPECT_EQ(ProtectOlderEmailPassword(config.Password, key), EMSGSIZE);
    EXPECT_EQ(config.Password, older);
}
