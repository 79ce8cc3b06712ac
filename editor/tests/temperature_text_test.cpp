/*
 * Checks the conversion between temperature texts and whole tenths of a degree, and that
 * ReadTenths undoes TenthsText.
 */
#include "editor/temperature_text.h"

#include <gtest/gtest.h>

TEST(TemperatureTextTest, ReadsTenthsWithEitherSeparator) {
    // Digits past the first decimal are cut, not rounded: -19.99 gives -199. Text that is no plain
    // number gives no value.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"25,5", 255},  {"25.5", 255},    {"-20", -200},    {"100", 1000}, {"+3", 30},
        {"25.55", 255}, {"-19.99", -199}, {" 7 ", 70},      {"0.", 0},     {",5", 5},
        {"", {}},       {"abc", {}},      {"1.2.3", {}},    {"--1", {}},   {".", {}},
        {"1e2", {}},    {"2 5", {}},      {"99999999", {}},
    };
    for (const auto& [text, tenths] : cases) EXPECT_EQ(ReadTenths(text), tenths) << text;
}

TEST(TemperatureTextTest, EveryStoredValueShowsExactlyAndReadsBack) {
    EXPECT_EQ(TenthsText(3, u'.'), "0.3");
    EXPECT_EQ(TenthsText(-199, u','), "-19,9");
    EXPECT_EQ(TenthsText(1000, u'.'), "100");
    EXPECT_EQ(TenthsText(-5, u'.'), "-0.5");
    // Stored values 0 to 1200 stand for -200 to 1000 tenths.
    for (int stored = 0; stored <= 1200; ++stored)
        for (QChar separator : {QChar(u'.'), QChar(u',')})
            ASSERT_EQ(ReadTenths(TenthsText(stored - 200, separator)), stored - 200) << stored;
}
