/*
 * Checks how language files are read into the table of text slots. Tests in the fixture write a
 * small file to a temporary directory, load it through LoadTextsFile and read the slots back with
 * Text. The fixture allocates the table before each test and frees it afterwards, so a test starts
 * from placeholders. A load gives 0 on success, 1 for a missing file and 2 when no section
 * matches. The last test stands outside the fixture, so it allocates and frees the table itself
 * around LoadTexts.
 */
#include "common/language_texts.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Rebuilds the preset text of a slot. The number is padded to at least three digits, so 7 gives
// "Text 007" and 1099 gives "Text 1099".
std::string Placeholder(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "Text %03d", n);
    return text;
}

struct LanguageTextsTest : ::testing::Test {
    // The process id keeps test processes that run at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("kestrel-lang-" + std::to_string(getpid()));
    fs::path file = dir / "langnew_00.ini";
    void SetUp() override {
        fs::create_directories(dir);
        ASSERT_EQ(AllocTexts(), 0);
    }
    void TearDown() override {
        FreeText();
        fs::remove_all(dir);
    }
    int Load(const std::string& contents, int kind = TEXTS_WARDEN) {
        // The stream is a temporary that closes at the end of this statement, so the contents are
        // on file before the load opens it. Binary mode keeps "\r\n" and "\n" exactly as the test
        // gave them.
        std::ofstream(file, std::ios::binary) << contents;
        return LoadTextsFile(file, kind);
    }
    // The header and slots 0 .. count - 1 holding prefix + N, lines ended by eol.
    static std::string Section(int count, const std::string& eol = "\n",
                               const std::string& header = "[Warden]", const char* prefix = "t") {
        std::string text = header + eol;
        for (int n = 0; n < count; ++n) {
            char line[64];
            std::snprintf(line, sizeof line, "String%03d=\"%s%d\"", n, prefix, n);
            text += line + eol;
        }
        return text;
    }
};

} // namespace

TEST_F(LanguageTextsTest, AllocPresetsEverySlot) {
    for (int n : {0, 7, 1099}) EXPECT_EQ(Text(n), Placeholder(n));
    // An index outside the table gives an empty string, not a null pointer, and so does any slot
    // once the table is freed.
    EXPECT_STREQ(Text(-1), "");
    EXPECT_STREQ(Text(TEXT_SLOTS), "");
    FreeText();
    EXPECT_STREQ(Text(0), "");
}

TEST_F(LanguageTextsTest, CrLfAndLfFilesGiveTheSameTexts) {
    for (const char* eol : {"\n", "\r\n"}) {
        // The header has to match with a "\r" behind it as well, and the comment line in front of
        // it is passed over.
        ASSERT_EQ(Load("; comment" + std::string(eol) + Section(3, eol)), 0) << eol;
        EXPECT_STREQ(Text(0), "t0");
        EXPECT_STREQ(Text(2), "t2");
        EXPECT_EQ(Text(3), Placeholder(3));
    }
}

TEST_F(LanguageTextsTest, ReadingEndsAtTheFirstLineThatIsNotTheNextKey) {
    struct Case {
        const char* name;
        std::string tail;
        // Number of slots, counted from 0, that hold text from the file. Section(5) fills slots 0
        // to 4, and only the last case adds slot 5.
        int filled;
    } cases[] = {
        {"comment", "; more\nString005=\"late\"\n", 5},
        {"blank line", "\nString005=\"late\"\n", 5},
        {"gap in the keys", "String006=\"skipped\"\n", 5},
        {"key without =", "String005\n", 5},
        {"end of file", "", 5},
        {"last line without newline", "String005=\"five\"", 6},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Load(Section(5) + c.tail), 0) << c.name;
        for (int n = 0; n < c.filled; ++n) EXPECT_NE(Text(n), Placeholder(n)) << c.name;
        // Slot filled + 1 matters for the gap case: String006 follows String004 there, and slot 6
        // must still hold its placeholder.
        for (int n : {c.filled, c.filled + 1, 1099}) EXPECT_EQ(Text(n), Placeholder(n)) << c.name;
    }
}

TEST_F(LanguageTextsTest, TextRunsFromAfterTheOpeningQuoteToTheLastQuote) {
    struct Case {
        const char* line;
        const char* text;
    } cases[] = {
        {"String000=\"abc\" trailing words", "abc"},
        {"String000=\"no closing quote", "no closing quote"},
        {"String000=\"say \"hi\" now\"", "say \"hi\" now"},
        {"String000=\"\"", ""},
        {"String000=\"", ""},
        {"String000=", ""},
        {"String000=\" keeps blanks \"", " keeps blanks "},
    };
    // Without a closing quote the text runs to the end of the line, and a lone opening quote does
    // not count as the closing one. The empty results differ from the placeholder, so a key with
    // empty text still fills its slot.
    for (const Case& c : cases) {
        ASSERT_EQ(Load("[Warden]\n" + std::string(c.line) + "\n"), 0) << c.line;
        EXPECT_STREQ(Text(0), c.text) << c.line;
    }
}

TEST_F(LanguageTextsTest, LongTextsAreCutAndLongLinesDoNotEndTheSection) {
    std::string longText(300, 'a');
    // The line of String001 has 412 characters. If its unread rest were taken for a line of its
    // own, that would not be the next key, and String002 would be lost.
    ASSERT_EQ(Load("[Warden]\nString000=\"" + longText + "\"\nString001=\"" +
                   std::string(400, 'b') + "\"\nString002=\"after\"\n"),
              0);
    EXPECT_EQ(std::string(Text(0)), std::string(200, 'a'));
    EXPECT_EQ(std::string(Text(1)), std::string(200, 'b'));
    EXPECT_STREQ(Text(2), "after");
}

TEST_F(LanguageTextsTest, CutNeverSplitsAUtf8Character) {
    // The last character takes two bytes, so the text has 201. The cut at 200 would fall between
    // those two, so the whole character goes and 199 bytes stay.
    std::string text = std::string(199, 'a') + "\xC3\xA9";
    ASSERT_EQ(Load("[Warden]\nString000=\"" + text + "\"\n"), 0);
    EXPECT_EQ(std::string(Text(0)), std::string(199, 'a'));
}

TEST_F(LanguageTextsTest, HeaderBeyondTheLineLimitDoesNotStartTheSection) {
    // The blanks use up the part of the line that counts, so the header is not seen and the load
    // ends with 2.
    EXPECT_EQ(Load(std::string(LANGUAGE_LINE_LIMIT, ' ') + "[Warden]\nString000=\"x\"\n"), 2);
    EXPECT_EQ(Text(0), Placeholder(0));
}

TEST_F(LanguageTextsTest, VersionLineBeforeTheHeader) {
    struct Case {
        const char* line;
        const char* version;
    } cases[] = {
        {"Version: 3.1", "3.1"},
        {"Version:3.1", "3.1"},
        {"Version: 1.2.3 English edition text", "1.2.3 English editio"},
        {"Version: ", ""},
        {"version: 3.1", ""},
    };
    // The blank after the colon is optional, the keyword is case-sensitive, and the version is cut
    // to 20 characters.
    for (const Case& c : cases) {
        ASSERT_EQ(Load(std::string(c.line) + "\r\n" + Section(1)), 0) << c.line;
        EXPECT_STREQ(LanguageVersion(), c.version) << c.line;
    }
    // Behind the header a version line is just a line that is not the next key: it ends the
    // section and sets no version.
    ASSERT_EQ(Load(Section(1) + "Version: 9.9\n"), 0);
    EXPECT_STREQ(LanguageVersion(), "");
}

TEST_F(LanguageTextsTest, FailuresKeepTheSlots) {
    ASSERT_EQ(Load(Section(2)), 0);
    EXPECT_EQ(LoadTextsFile(dir / "missing.ini", TEXTS_WARDEN), 1);
    // Each of these loads fails for want of a section: another program's header, a header with a
    // blank behind it, and a kind that matches none. The texts of the first load must survive them
    // all.
    EXPECT_EQ(Load("[Vantor]\nString000=\"other\"\n"), 2);
    EXPECT_EQ(Load("[Warden] \nString000=\"other\"\n"), 2);
    EXPECT_EQ(Load(Section(1), 4), 2);
    EXPECT_STREQ(Text(0), "t0");
    EXPECT_STREQ(Text(1), "t1");
}

TEST_F(LanguageTextsTest, SectionOfTheKindIsRead) {
    // This local hides the fixture's path of the same name, but Load still writes to the path.
    std::string file = Section(1) + "\n[Confex]\nString000=\"editor\"\n";
    ASSERT_EQ(Load(file, TEXTS_CONFEX), 0);
    EXPECT_STREQ(Text(0), "editor");
}

TEST_F(LanguageTextsTest, ShorterReloadPresetsTheRestAgain) {
    ASSERT_EQ(Load(Section(10)), 0);
    // Slots 4 to 9 held "t4" to "t9" from the first load. They must return to placeholders, or
    // texts of two files would mix.
    ASSERT_EQ(Load(Section(4) + "; end\n"), 0);
    EXPECT_STREQ(Text(3), "t3");
    EXPECT_EQ(Text(4), Placeholder(4));
    EXPECT_EQ(Text(9), Placeholder(9));
}

TEST_F(LanguageTextsTest, StatusTextsCopyTheProgramsStateSlots) {
    // StatusTexts is global and outlives the fixture's table, so it is cleared lest entries of an
    // earlier test pass the checks.
    std::memset(StatusTexts, 0, sizeof StatusTexts);
    // For Warden, entries 0 to 19 come from slots 80 to 99.
    ASSERT_EQ(Load(Section(100)), 0);
    EXPECT_STREQ(StatusTexts[0], "t80");
    EXPECT_STREQ(StatusTexts[19], "t99");

    // For Vantor the copy starts at slot 528. The file fills slots up to 529, so entry 2 receives
    // the placeholder of slot 530.
    ASSERT_EQ(Load(Section(530, "\n", "[Vantor]", "v"), TEXTS_VANTOR), 0);
    EXPECT_STREQ(StatusTexts[0], "v528");
    EXPECT_STREQ(StatusTexts[1], "v529");
    EXPECT_EQ(std::string(StatusTexts[2]), Placeholder(530));

    // A Confex load leaves StatusTexts alone, so the entry of the Vantor load remains.
    ASSERT_EQ(Load("[Confex]\nString080=\"x\"\n", TEXTS_CONFEX), 0);
    EXPECT_STREQ(StatusTexts[0], "v528");
}

TEST_F(LanguageTextsTest, StatusTextsKeepAtMost199Bytes) {
    std::string section = "[Warden]\n";
    // Reading stops at a gap in the keys, so slots 0 to 79 need lines too before slot 80 can be
    // reached. Its 200 bytes fit the slot but are one too many for the status entry.
    for (int n = 0; n <= 80; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "String%03d=\"", n);
        section += key + std::string(n == 80 ? 200 : 1, 'x') + "\"\n";
    }
    ASSERT_EQ(Load(section), 0);
    EXPECT_EQ(std::strlen(StatusTexts[0]), 199u);
}

// The shipped English file: every slot up to the highest one the programs name is filled.
TEST(ShippedLanguageFile, WardenSectionIsCompleteAndFitsItsUses) {
    ASSERT_EQ(AllocTexts(), 0);
    ASSERT_EQ(LoadTexts(TEXTS_WARDEN, 0), 0);
    constexpr int HIGHEST_NAMED_SLOT = 267;
    for (int n = 0; n <= HIGHEST_NAMED_SLOT; ++n) {
        EXPECT_NE(Text(n), Placeholder(n));
        EXPECT_STRNE(Text(n), "") << n;
        // The agent passes its texts as arguments, never as formats.
        EXPECT_EQ(std::strchr(Text(n), '%'), nullptr) << n;
    }
    EXPECT_NE(std::string(LanguageVersion()), "");
    // State texts land in 30-byte fields, the on-battery one with its runtime.
    for (int n = 80; n < 100; ++n) EXPECT_LT(std::strlen(Text(n)), 30u) << n;
    // The buffer is larger than the 30-byte field, so snprintf does not cut an overlong text
    // before its length is checked. The limit of 29 characters leaves room for the NUL.
    char onBattery[64];
    std::snprintf(onBattery, sizeof onBattery, "%s %s %u %s", Text(84), Text(82), 9999u, Text(83));
    EXPECT_LT(std::strlen(onBattery), 30u) << onBattery;
    EXPECT_LT(std::strlen(Text(116)), 30u);
    // Tray tips hold at most 127 characters.
    char tip[256];
    std::snprintf(tip, sizeof tip, "%s %u %s", Text(108), 65534u, Text(109));
    EXPECT_LT(std::strlen(tip), 128u) << tip;
    FreeText();
}
