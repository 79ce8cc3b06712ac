#include "common/block/local_messages.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string TextOf(const TLocalMessages& list, int i) {
    LOCAL_MESSAGE entry{};
    if (!list.Get(i, entry)) return "<none>";
    // strnlen keeps the read inside the field even if the text fills it without a NUL.
    return std::string(entry.Text, strnlen(entry.Text, sizeof entry.Text));
}

void AddNumbered(TLocalMessages& list, int first, int last) {
    for (int n = first; n <= last; ++n)
        list.Add(std::string("m").append(std::to_string(n)).c_str(),
                 static_cast<std::uint32_t>(1000 + n));
}

} // namespace

TEST(LocalMessages, TwentyFirstMessageDropsTheOldest) {
    TLocalMessages list;
    AddNumbered(list, 1, 20);
    // On a full list "m1" goes, the others move down by one and the new message takes index 19.
    EXPECT_EQ(list.Add("m21", 1021), 19);
    EXPECT_EQ(list.Count(), 20);
    EXPECT_EQ(TextOf(list, 0), "m2");
    EXPECT_EQ(TextOf(list, 19), "m21");
    LOCAL_MESSAGE entry{};
    ASSERT_TRUE(list.Get(19, entry));
    EXPECT_EQ(entry.Time, 1021u);
}

TEST(LocalMessages, TextIsCutToThreeHundredCharacters) {
    TLocalMessages list;
    std::string longText(350, 'x');
    // Index 299 is the last character kept, so a cut one place too early would lose the 'y'.
    longText[299] = 'y';
    ASSERT_EQ(list.Add(longText.c_str(), 1), 0);
    EXPECT_EQ(TextOf(list, 0), longText.substr(0, 300));
}

TEST(LocalMessages, DeleteShiftsLaterEntriesDown) {
    TLocalMessages list;
    AddNumbered(list, 1, 3);
    EXPECT_EQ(list.Delete(1), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(TextOf(list, 0), "m1");
    EXPECT_EQ(TextOf(list, 1), "m3");
    EXPECT_EQ(TextOf(list, 2), "<none>");
}

TEST(LocalMessages, DeleteLastOfAFullListClearsOnlyIt) {
    TLocalMessages list;
    AddNumbered(list, 1, 20);
    EXPECT_EQ(list.Delete(19), 0);
    EXPECT_EQ(list.Count(), 19);
    EXPECT_EQ(TextOf(list, 18), "m19");
    // The freed slot is the next one written.
    EXPECT_EQ(list.Add("new", 5), 19);
}

TEST(LocalMessages, IndexesThatRemoveNothing) {
    struct Case {
        int index;
        int result;
    };
    // Indexes 21 and -1 are refused with -1, while 3 and 19 are valid but unused and give 0. Index
    // 20 has a meaning of its own, tested below.
    for (const Case& c : {Case{21, -1}, Case{-1, -1}, Case{3, 0}, Case{19, 0}}) {
        SCOPED_TRACE(c.index);
        TLocalMessages list;
        AddNumbered(list, 1, 3);
        EXPECT_EQ(list.Delete(c.index), c.result);
        EXPECT_EQ(list.Count(), 3);
        EXPECT_EQ(TextOf(list, 2), "m3");
    }
}

TEST(LocalMessages, TwentyDeletesAll) {
    TLocalMessages list;
    AddNumbered(list, 1, 5);
    EXPECT_EQ(list.Delete(20), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(TextOf(list, 0), "<none>");
    EXPECT_EQ(list.Add("again", 1), 0);
}
