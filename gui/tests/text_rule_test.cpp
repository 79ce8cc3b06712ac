/*
 * Checks the rules for typed texts and numbers at their limits. Texts go through a refusal check,
 * then a round trip into a byte field and back, with the bytes around the text inspected as well.
 * Numbers are read from text, where anything but a whole decimal number gives an empty optional.
 */
#include "gui/number_reader.h"
#include "gui/text_rule.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(TextRuleTest, RefusesWhatWouldBreakAnIniLine) {
    for (const char* text : {"a\"b", "\"", "line\rbreak", "line\nbreak", "\r\n"})
        EXPECT_FALSE(StorableText(QString::fromUtf8(text))) << testing::PrintToString(text);
    for (const char* text : {"", "Server room 2", "O'Brien", "Zürich ½", "tab\there"})
        EXPECT_TRUE(StorableText(QString::fromUtf8(text))) << text;
}

TEST(TextRuleTest, CutsAtACharacterBoundary) {
    struct Case {
        const char* Text;
        size_t Size;
        const char* Stored;
    };
    const Case cases[] = {
        {"abc", 8, "abc"},        {"abcdefgh", 8, "abcdefg"}, // size less one byte
        {"abcdeü", 8, "abcdeü"},                              // 7 bytes fit
        {"abcdefü", 8, "abcdef"},                             // the 2-byte ü would need byte 8
        {"ab€", 5, "ab"},                                     // 3-byte €: not in part
        {"ab€", 6, "ab€"},        {"a😀", 4, "a"},             // 4-byte character
        {"a😀", 6, "a😀"},          {"😀", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Larger than the biggest Size in the table, 8, so the byte just past the field can be
        // inspected.
        char field[16];
        // The 'x' filling proves that the zero bytes found later were written by the call, and
        // that the byte past the field was not.
        std::memset(field, 'x', sizeof field);
        StoreTextField(field, c.Size, QString::fromUtf8(c.Text));
        EXPECT_STREQ(field, c.Stored);
        for (size_t i = std::strlen(c.Stored); i < c.Size; ++i) EXPECT_EQ(field[i], 0) << i;
        EXPECT_EQ(field[c.Size], 'x') << "nothing past the field";
        EXPECT_EQ(FieldText(field, c.Size), QString::fromUtf8(c.Stored)) << "read back";
    }
    // The array form of FieldText takes its size, 4, from the type.
    const char full[4] = {'a', 'b', 'c', 'd'}; // no zero byte: the field's end ends it
    EXPECT_EQ(FieldText(full), QStringLiteral("abcd"));
}

TEST(NumberReaderTest, TakesWholeDecimalNumbersOnly) {
    struct Case {
        const char* Text;
        std::optional<qint64> Value;
    };
    // The twenty nines exceed the 64-bit range and are refused, while 70000 shows that no 16-bit
    // limit applies.
    const Case cases[] = {
        {"0", 0},
        {"65535", 65535},
        {"-3", -3},
        {"+7", 7},
        {"007", 7},
        {"", {}},
        {"1.5", {}},
        {"5h", {}},
        {"0x10", {}},
        {" 5", {}},
        {"99999999999999999999", {}},
        {"70000", 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ReadWholeNumber(QString::fromUtf8(c.Text)), c.Value);
    }
    EXPECT_EQ(ConversionErrorMessage("1.5"), "'1.5' is not a valid integer value");
}
