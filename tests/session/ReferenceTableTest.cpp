#include "session/ReferenceTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ovardx {
namespace {

// Keys as the reference cache makes them: the kind above, the id below.
std::uint64_t KeyOf(std::uint64_t kind, std::uint32_t id) { return kind << 32 | id; }

TEST(ReferenceTableTest, FindsEveryKeyThroughGrowthAndNoneThatWasNotStored) {
    ReferenceTable<std::string> table;
    EXPECT_EQ(table.Find(KeyOf(1, 1)), nullptr);
    // Consecutive ids of three kinds, and ids far apart: enough to grow the
    // table several times and to put keys on one probe chain.
    for (std::uint64_t kind = 0; kind < 3; ++kind)
        for (std::uint32_t id = 1; id <= 700; ++id)
            table.Insert(KeyOf(kind, id), std::to_string(kind) + ":" + std::to_string(id));
    for (std::uint32_t id = 1; id <= 50; ++id) table.Insert(KeyOf(1, id << 20), "far " + std::to_string(id));
    EXPECT_EQ(table.Size(), 2150u);
    for (std::uint64_t kind = 0; kind < 3; ++kind)
        for (std::uint32_t id = 1; id <= 700; ++id) {
            const std::string* found = table.Find(KeyOf(kind, id));
            ASSERT_NE(found, nullptr) << kind << ":" << id;
            EXPECT_EQ(*found, std::to_string(kind) + ":" + std::to_string(id));
        }
    EXPECT_EQ(*table.Find(KeyOf(1, 50u << 20)), "far 50");
    for (const std::uint64_t absent : {KeyOf(0, 701), KeyOf(3, 1), KeyOf(1, 51u << 20), KeyOf(2, 0)})
        EXPECT_EQ(table.Find(absent), nullptr) << absent;

    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.Find(KeyOf(0, 1)), nullptr);
    table.Insert(KeyOf(0, 1), "again");
    EXPECT_EQ(*table.Find(KeyOf(0, 1)), "again");
}

}  // namespace
}  // namespace ovardx
