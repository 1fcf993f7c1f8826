#include "mail/NameTable.h"

#include <gtest/gtest.h>

#include <string>

// addBits must hand back the value from before, and keep the bits it found: a table that
// returned the new value, or overwrote the old, would hand a tried name out again.
TEST(NameTable, AddBitsGivesTheValueBeforeAndKeepsItsBits) {
    NameTable table;
    EXPECT_EQ(table.addBits("a", 0x80000000u), 0u);
    EXPECT_EQ(table.get("a"), 0x80000000u);
    table.set("b", 3);
    EXPECT_EQ(table.addBits("b", 0x80000000u), 3u);
    EXPECT_EQ(table.get("b"), 0x80000003u);
    EXPECT_EQ(table.addBits("b", 0x80000000u), 0x80000003u);
    // Across the growths of the index, every key keeps its own value.
    for (int key = 0; key < 1000; ++key) table.addBits("k" + std::to_string(key), 1u << (key % 31));
    for (int key = 0; key < 1000; ++key) {
        SCOPED_TRACE(key);
        EXPECT_EQ(table.get("k" + std::to_string(key)), 1u << (key % 31));
    }
    EXPECT_EQ(table.get("a"), 0x80000000u);
}
