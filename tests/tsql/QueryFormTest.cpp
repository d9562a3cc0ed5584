// The SQLite form of a statement with the host's pieces put in its places.
#include "tsql/QueryForm.h"

#include <gtest/gtest.h>

#include <string>

#include "ovardx/Query.h"

namespace ovardx::sqlite {
namespace {

Query WithPiece(std::string_view piece) {
    Query query("form.test");
    query.Sql("SELECT FID FROM t_Demo WHERE FID>0");
    query.HostSql(HostPiece::MoreConditions, piece);
    query.SqliteForm("SELECT FID FROM t_Demo WHERE FID>0 {host} ORDER BY FID");
    return query;
}

// Reading the column types costs a statement per table: only a piece with
// text is translated and needs them; an empty piece leaves its place empty.
TEST(QueryFormTest, OnlyAPieceWithTextNeedsTheColumnTypes) {
    Query plain("form.plain");
    plain.Sql("SELECT 1").SqliteForm("SELECT 1");
    EXPECT_FALSE(FormNeedsColumnTypes(plain));
    EXPECT_FALSE(FormNeedsColumnTypes(WithPiece("")));
    EXPECT_TRUE(FormNeedsColumnTypes(WithPiece(" and FName='x'")));

    const ColumnTypes none;
    EXPECT_EQ(SqliteFormOf(WithPiece(""), none), "SELECT FID FROM t_Demo WHERE FID>0  ORDER BY FID");
    EXPECT_EQ(SqliteFormOf(WithPiece(" and FName='x'"), none),
              "SELECT FID FROM t_Demo WHERE FID>0  and FName='x' ORDER BY FID");
}

}  // namespace
}  // namespace ovardx::sqlite
