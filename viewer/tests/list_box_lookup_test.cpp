/*
 * Looks texts up in a list box: the match is exact in case and length, the first of two equal
 * items wins, and an empty box or no match gives null.
 */
#include "viewer/devices/list_box_lookup.h"

#include <QListWidget>
#include <gtest/gtest.h>

namespace {

TEST(FindListBoxItem, FirstExactMatchOrNone) {
    QListWidget box;
    EXPECT_EQ(FindListBoxItem(&box, "Overload"), nullptr);
    box.addItems({"Fault", "Overload", "overload", "Overload"});
    EXPECT_EQ(FindListBoxItem(&box, "Overload"), box.item(1));
    EXPECT_EQ(FindListBoxItem(&box, "overload"), box.item(2));
    EXPECT_EQ(FindListBoxItem(&box, "Overloa"), nullptr);
}

} // namespace
