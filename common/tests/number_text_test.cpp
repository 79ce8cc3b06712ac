/*
 * Checks that text converts to a 32-bit number by its leading part, with values out of range held
 * at the nearest limit and 0 for null or text without a number.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

TEST(TextToLong32, ReadsLikeA32BitLong) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    const Case cases[] = {
        {"33000x", 33000},          {"abc", 0},
        {"-1", -1},                 {"  +42", 42},
        {"70000", 70000},           {"2147483647", 2147483647},
        {"2147483648", 2147483647}, {"99999999999999999999", 2147483647},
        {"-2147483648", INT32_MIN}, {"-99999999999", INT32_MIN},
        {"", 0},                    {"- 5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToLong32(c.text), c.value) << c.text;
    EXPECT_EQ(static_cast<std::uint16_t>(TextToLong32("-1")), 65535);
    EXPECT_EQ(TextToLong32(nullptr), 0);
}
