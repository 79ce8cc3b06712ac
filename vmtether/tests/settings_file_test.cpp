/*
 * Saves and loads the settings through real files in fresh test folders and checks the bytes as
 * well as the values. A settings object becomes one fixed-size binary record of 202012 bytes,
 * while the passwords go to a separate store and are joined to their servers again on loading. The
 * tests either run the full save and load, or build a record by hand and write it out to reach
 * cases that a save does not produce, such as an old-form password or a file of the wrong size.
 */
#include "vmtether/hyperv_conf.h"
#include "vmtether/password_store.h"
#include "vmtether/tests/test_folders.h"

#include "common/config/email_password.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The state of the golden file: a local host, a remote one with a domain, one machine left
// in the machine list and two to stop, in order.
HYPERV_SETTINGS FixedState() {
    HYPERV_SETTINGS s;
    s.Servers = {{"HV1", "", "admin", "s3cret", 0},
                 {"hv2.corp", "CORP", "ops", "pässwörd", 0},
                 {"LOCAL", "", "", "", 1}};
    s.Vms = {{"Build box", "Build box", 0, 10, "HV1"}};
    s.DependentVms = {{"SQL", "SQL", 1, 30, "hv2.corp"}, {"WEB", "WEB", 1, 10, "HV1"}};
    s.LoopCounter = 3;
    s.SleepDelay = 15;
    s.TestScript = false;
    return s;
}

// The golden file lists the runs of non-zero bytes: "offset hex" per line.
std::string ExpandGolden(const std::string& name) {
    // Starts from an all-zero record, so the golden file needs no lines for empty space. A line
    // "600 4100" would put 0x41 at byte 600 and 0x00 at byte 601. An offset past the record makes
    // at() throw, and a golden file that cannot be read leaves all zeros, which then fails the
    // comparison.
    std::string bytes(sizeof(HYPERV_CONF), '\0');
    std::istringstream lines(ReadWholeFile(GoldenPath(name)));
    std::size_t offset;
    std::string hex;
    while (lines >> offset >> hex)
        for (std::size_t i = 0; i < hex.size() / 2; ++i)
            bytes.at(offset + i) = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// Turns one byte into one UTF-16 unit without decoding UTF-8, so it is right for ASCII text.
std::u16string Units(const std::string& text) {
    return {text.begin(), text.end()};
}

// The units past the text stay zero because the field is value-initialised. There is no cut here:
// the caller's text must fit the array.
HYPERV_TEXT Field(const std::u16string& units) {
    HYPERV_TEXT field{};
    for (std::size_t i = 0; i < units.size(); ++i) field.Units[i] = units[i];
    return field;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. If
// stat fails, the zeroed struct gives mode 0, which does not match the expected 0600.
unsigned ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The size check guards the indexing below. ASSERT_EQ leaves this helper alone, so the calling
// test goes on after a mismatch.
void ExpectSameServers(const std::vector<TServerData>& a, const std::vector<TServerData>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].ServerName, b[i].ServerName);
        EXPECT_EQ(a[i].DomainName, b[i].DomainName);
        EXPECT_EQ(a[i].UserName, b[i].UserName);
        EXPECT_EQ(a[i].Password, b[i].Password);
        EXPECT_EQ(a[i].IsLocal, b[i].IsLocal);
    }
}

TEST(SettingsFile, SavedFileMatchesGoldenAndHoldsNoPassword) {
    auto folder = TestFolder("golden");
    ASSERT_EQ(SaveSettings(FixedState(), folder / "vmtether.conf", folder / "vmtether.secrets"), 0);
    std::string saved = ReadWholeFile(folder / "vmtether.conf");
    ASSERT_EQ(saved.size(), 202012u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 202012 bytes.
    EXPECT_TRUE(saved == ExpandGolden("vmtether_conf.txt"));
    EXPECT_EQ(ModeOf(folder / "vmtether.conf"), 0600u);
    EXPECT_EQ(ModeOf(folder / "vmtether.secrets"), 0600u);
    for (const std::string& file : {saved, ReadWholeFile(folder / "vmtether.secrets")}) {
        EXPECT_EQ(file.find("s3cret"), std::string::npos);
        // Looks for the start of the same password as UTF-16 text: 's', 0, '3', 0, 'c'. An octal
        // escape takes at most three digits, so "\0003" is a zero byte and then the digit 3. The
        // length 5 must be given, or the string would end at the first zero.
        EXPECT_EQ(file.find(std::string("s\0003\000c", 5)), std::string::npos);
    }
}

TEST(SettingsFile, ReadBackRestoresEverythingWithPasswordsFromTheStore) {
    auto folder = TestFolder("roundtrip");
    HYPERV_SETTINGS state = FixedState();
    ASSERT_EQ(SaveSettings(state, folder / "vmtether.conf", folder / "vmtether.secrets"), 0);
    HYPERV_SETTINGS loaded;
    // The saved value is 3, which a new settings object holds as well, so -1 makes sure that the 3
    // checked below was really loaded.
    loaded.LoopCounter = -1;
    ASSERT_EQ(LoadSettings(loaded, folder / "vmtether.conf", folder / "vmtether.secrets"), 0);
    ExpectSameServers(loaded.Servers, state.Servers);
    ASSERT_EQ(loaded.DependentVms.size(), 2u);
    EXPECT_EQ(loaded.DependentVms[0].VmsName, "SQL");
    EXPECT_EQ(loaded.DependentVms[0].Delay, 30);
    EXPECT_EQ(loaded.DependentVms[1].HostName, "HV1");
    ASSERT_EQ(loaded.Vms.size(), 1u);
    EXPECT_EQ(loaded.Vms[0].Running, 0);
    EXPECT_EQ(loaded.LoopCounter, 3);
    EXPECT_EQ(loaded.SleepDelay, 15);
    EXPECT_FALSE(loaded.TestScript);
}

TEST(SettingsFile, EmptyStateIsAllZeroButTheThreeIntegers) {
    auto folder = TestFolder("empty");
    HYPERV_SETTINGS state;
    state.LoopCounter = 0;
    ASSERT_EQ(SaveSettings(state, folder / "vmtether.conf", folder / "vmtether.secrets"), 0);
    std::string saved = ReadWholeFile(folder / "vmtether.conf");
    ASSERT_EQ(saved.size(), 202012u);
    std::string expected(202012, '\0');
    // The integers are the last 12 bytes of the record, low byte first: the loop counter at 202000
    // (set to 0 above), the sleep delay at 202004 and the test switch at 202008.
    expected[202004] = 15;
    expected[202008] = 1;
    EXPECT_TRUE(saved == expected);
}

// Two units give one password character, so "FAFBFC" yields three. A line feed or a zero unit ends
// the text early: "FAFB", a line feed and "FC" yield just "ab". The "D@" case shows that the
// second unit of a pair may lie outside the hex digits.
TEST(SettingsFile, DecodesTheOldPasswordForm) {
    struct Case {
        std::u16string units;
        std::u16string password;
    } cases[] = {
        {Units("FAFBFC"), u"abc"},
        {Units("FAFB") + u'\n' + Units("FC"), u"ab"},
        {Units("FAFB") + u'\0' + Units("FC"), u"ab"},
        {Units("D@FA"), u"\u0040a"}, // 0x40 = '@'
        {u"", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodePassword(Field(c.units)), c.password);
}

// The folder has no store yet, so "abc" can come from nowhere but the record. The save then has to
// move it to the store under the server's name and leave the field in the record blank.
TEST(SettingsFile, AnOldFormPasswordLoadsAndIsNeverWrittenBack) {
    auto folder = TestFolder("oldform");
    auto record = std::make_unique<HYPERV_CONF>();
    BuildSettingsRecord(FixedState(), *record);
    record->Servers[0].Password = Field(Units("FAFBFC"));
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // LoadSettings opens the file.
    std::ofstream(folder / "vmtether.conf", std::ios::binary)
        .write(reinterpret_cast<const char*>(record.get()), sizeof(HYPERV_CONF));
    HYPERV_SETTINGS loaded;
    ASSERT_EQ(LoadSettings(loaded, folder / "vmtether.conf", folder / "vmtether.secrets"), 0);
    EXPECT_EQ(loaded.Servers[0].Password, "abc");
    ASSERT_EQ(SaveSettings(loaded, folder / "vmtether.conf", folder / "vmtether.secrets"), 0);
    std::string saved = ReadWholeFile(folder / "vmtether.conf");
    // The first server's password field starts at byte 600, after its three other texts of 200
    // bytes.
    EXPECT_EQ(saved.substr(600, 200), std::string(200, '\0'));
    EXPECT_EQ(LoadPasswords(folder / "vmtether.secrets", MachineKeyFile()).at("HV1"), "abc");
}

TEST(SettingsFile, ShortFilesCountAsAbsentLongerOnesAreReadToTheRecord) {
    auto folder = TestFolder("sizes");
    HYPERV_SETTINGS loaded;
    EXPECT_NE(LoadSettings(loaded, folder / "missing.conf", folder / "s"), 0);
    std::ofstream(folder / "short.conf", std::ios::binary) << std::string(100000, 'A');
    EXPECT_NE(LoadSettings(loaded, folder / "short.conf", folder / "s"), 0);
    // A refused file must leave the caller's settings untouched: still no servers, and the loop
    // counter at its initial 3.
    EXPECT_TRUE(loaded.Servers.empty());
    EXPECT_EQ(loaded.LoopCounter, 3);
    auto record = std::make_unique<HYPERV_CONF>();
    BuildSettingsRecord(FixedState(), *record);
    std::string bytes(reinterpret_cast<const char*>(record.get()), sizeof(HYPERV_CONF));
    // This file is 13 bytes longer than the record, and the surplus is ignored.
    std::ofstream(folder / "long.conf", std::ios::binary) << bytes << "trailing junk";
    ASSERT_EQ(LoadSettings(loaded, folder / "long.conf", folder / "s"), 0);
    EXPECT_EQ(loaded.Servers.size(), 3u);
    EXPECT_EQ(loaded.Servers[0].Password, ""); // no store: empty, the row still there
}

// A store that cannot be opened with the key in use does not fail the load: the result is still 0
// and all three servers come back, the first with an empty password.
TEST(SettingsFile, AStoreSealedWithAnotherKeyLeavesThePasswordEmpty) {
    auto folder = TestFolder("otherkey");
    ASSERT_EQ(SavePasswords(folder / "vmtether.secrets", {{"HV1", "s3cret"}},
                            (folder / "other.key").string()),
              0);
    HYPERV_SETTINGS state = FixedState();
    auto record = std::make_unique<HYPERV_CONF>();
    BuildSettingsRecord(state, *record);
    std::ofstream(folder / "vmtether.conf", std::ios::binary)
        .write(reinterpret_cast<const char*>(record.get()), sizeof(HYPERV_CONF));
    HYPERV_SETTINGS loaded;
    ASSERT_EQ(LoadSettings(loaded, folder / "vmtether.conf", folder / "vmtether.secrets"), 0);
    ASSERT_EQ(loaded.Servers.size(), 3u);
    EXPECT_EQ(loaded.Servers[0].Password, "");
}

// A text field has 100 units and the last must stay zero, so 150 letters are cut to 99: unit 98 is
// still 'h' and unit 99 is 0.
TEST(SettingsFile, TextsAndListsAreCutToTheRecord) {
    HYPERV_SETTINGS state;
    state.Servers.assign(120, {std::string(150, 'h'), "", "", "", 0});
    // This character needs two UTF-16 units, which would fall on 98 and 99. As 99 is kept for the
    // zero, the whole pair has to go rather than leave half of it in unit 98.
    state.Servers[0].ServerName = std::string(98, 'x') + "\xF0\x9F\x98\x80"; // a pair at the cut
    auto record = std::make_unique<HYPERV_CONF>();
    BuildSettingsRecord(state, *record);
    EXPECT_EQ(record->Servers[0].ServerName.Units[97], u'x');
    EXPECT_EQ(record->Servers[0].ServerName.Units[98], 0);
    EXPECT_EQ(record->Servers[1].ServerName.Units[98], u'h');
    EXPECT_EQ(record->Servers[1].ServerName.Units[99], 0);
    EXPECT_EQ(record->Servers[99].ServerName.Units[0], u'h');
}

} // namespace
