/*
 * Exercises Recordset as a cursor over rows held in memory: Bof and Eof at the ends, moves, reads
 * by name ignoring case or by position, and TakeRows. It also checks that a bad read raises Error
 * with the errnum number for its cause: kNoCurrentRecord off the rows, kItemNotFound for an
 * unknown name or position. The last test checks the RecordsetColumns lookup directly and the
 * sharing of one columns object between recordsets.
 */
#include "ovardx/DatabaseConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ovardx/Error.h"

namespace ovardx {
namespace {

// A new recordset with rows sits on the first row. Two MoveNext calls from the first of two rows
// pass the last, so Eof is true and both reading and moving further throw.
TEST(RecordsetTest, ScrollsAndFindsFieldsByNameOrPosition) {
    Recordset rows({"FNumber", "FModifyTime"}, {{Variant("A"), Variant(Bytes{0, 1})},
                                                {Variant("B"), Variant(Bytes{0, 2})}});
    EXPECT_FALSE(rows.Bof());
    EXPECT_EQ(rows.RecordCount(), 2);
    EXPECT_EQ(rows.Value("fnumber").ToText(), "A");
    rows.MoveLast();
    EXPECT_EQ(rows.Item(1).Value.AsBytes(), (Bytes{0, 2}));
    rows.MoveFirst();
    rows.MoveNext();
    rows.MoveNext();
    EXPECT_TRUE(rows.Eof());
    EXPECT_THROW(rows.Value("FNumber"), Error);
    EXPECT_THROW(rows.MoveNext(), Error);
}

// With no rows both ends hold at once. Either MoveFirst or the read must raise kNoCurrentRecord
// for the test to pass.
TEST(RecordsetTest, EmptyResultIsAtBothEnds) {
    Recordset rows({"FValue"}, {});
    EXPECT_TRUE(rows.Bof());
    EXPECT_TRUE(rows.Eof());
    try {
        rows.MoveFirst();
        rows.Value("FValue");
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.record().Number, errnum::kNoCurrentRecord);
    }
}

// A name missing from the columns gives kItemNotFound, not the no-current-record number, even
// though a row is current.
TEST(RecordsetTest, UnknownFieldRaisesItemNotFound) {
    Recordset rows({"FValue"}, {{Variant(1)}});
    try {
        rows.Value("FOther");
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.record().Number, errnum::kItemNotFound);
    }
}

TEST(RecordsetTest, ReadsByPositionWithoutCopyAndFindsColumnsOnce) {
    Recordset rows({"FNumber", "FModifyTime"}, {{Variant("A"), Variant(Bytes{0, 1})}});
    EXPECT_EQ(rows.ColumnIndex("fmodifytime"), 1);
    // Equal addresses show that ValueAt returns a reference into the stored row, not a copy.
    EXPECT_EQ(&rows.ValueAt(0), &rows.ValueAt(0));
    EXPECT_EQ(rows.ValueAt(1).AsBytes(), (Bytes{0, 1}));
    // Positions run from 0 to column count minus one, so -1 and 2 both lie outside two columns.
    for (const std::int32_t position : {-1, 2}) {
        try {
            rows.ValueAt(position);
            FAIL() << position;
        } catch (const Error& error) {
            EXPECT_EQ(error.record().Number, errnum::kItemNotFound) << position;
        }
    }
    try {
        rows.ColumnIndex("FOther");
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.record().Number, errnum::kItemNotFound);
    }
}

// MoveLast first shows that TakeRows hands over every row whatever the cursor's place. Afterwards
// the recordset is empty, at both ends, and still has its column names.
TEST(RecordsetTest, TakeRowsHandsOverEveryRowAndLeavesNone) {
    Recordset rows({"FValue"}, {{Variant(1)}, {Variant(2)}});
    rows.MoveLast();
    const std::vector<std::vector<Variant>> taken = rows.TakeRows();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1][0].ToInt32(), 2);
    EXPECT_EQ(rows.RecordCount(), 0);
    EXPECT_TRUE(rows.Bof());
    EXPECT_TRUE(rows.Eof());
    EXPECT_EQ(rows.ColumnNames(), std::vector<std::string>{"FValue"});
}

// Seventy generated names plus two that differ only by case and one empty name. Find returns -1
// for a miss, where ColumnIndex throws.
TEST(RecordsetTest, ColumnIndexFindsEveryNameOfAWideRowAndTheFirstOfEqualNames) {
    // Enough columns to fill the index's slots past its first size and make
    // names meet in one slot chain; "fname" repeats an earlier name but for case.
    std::vector<std::string> names;
    for (int i = 0; i < 70; ++i) names.push_back("FColumn" + std::to_string(i));
    names.push_back("FName");
    names.push_back("fname");
    names.push_back("");
    const auto columns = std::make_shared<const RecordsetColumns>(names);
    for (std::size_t i = 0; i < 70; ++i) {
        EXPECT_EQ(columns->Find(names[i]), static_cast<std::int32_t>(i)) << names[i];
        EXPECT_EQ(columns->Find("fCOLUMN" + std::to_string(i)), static_cast<std::int32_t>(i)) << names[i];
    }
    // "FNAME" matches both 70 and 71 when case is ignored; the lower index wins.
    EXPECT_EQ(columns->Find("FNAME"), 70);
    EXPECT_EQ(columns->Find(""), 72);
    // A longer name, a shorter prefix, a cut name and a trailing space must all miss, so only the
    // whole name matches.
    for (const std::string_view absent : {"FColumn70", "FColumn", "FNam", "FName "})
        EXPECT_EQ(columns->Find(absent), -1) << absent;

    // Recordsets of one statement share the columns, and a recordset made
    // from another's keeps them.
    Recordset first(columns, {std::vector<Variant>(names.size(), Variant(1))});
    // Columns() hands back the shared pointer, so the second recordset compares equal to the
    // original columns object and finds names through it.
    Recordset second(first.Columns(), {});
    EXPECT_EQ(second.Columns(), columns);
    EXPECT_EQ(second.ColumnIndex("fcolumn69"), 69);
    EXPECT_EQ(first.ColumnNames(), names);
}

}  // namespace
}  // namespace ovardx
