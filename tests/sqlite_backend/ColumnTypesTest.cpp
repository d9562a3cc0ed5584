/*
 * Checks case-insensitive lookup of column kinds, including names whose kinds disagree, and
 * reading those kinds and the schema version from an ERP schema in memory.
 */
#include "database/ColumnTypes.h"
#include "sqlite_backend/SchemaColumnTypes.h"

#include <gtest/gtest.h>

#include "erp/ErpSchema.h"
#include "sqlite_backend/SqliteHandle.h"

namespace ovardx::sqlite {
namespace {

TEST(ColumnTypesTest, NamesAreFoundWithoutRegardToCaseAndDisagreementIsAmbiguous) {
    ColumnTypes types{{"FDate", ColumnKind::DateTime}, {"FValue", ColumnKind::Text}};
    // Same name, another kind: the lookup below answers Ambiguous; FDATE repeats FDate's kind and
    // stays DateTime.
    types.Add("fvalue", ColumnKind::Integer);
    types.Add("FDATE", ColumnKind::DateTime);
    types.AddDeclared("FAmount", "decimal(28, 10)");
    // A declared type that maps to no kind is Ambiguous, unlike a name never added, which is
    // nullopt.
    types.AddDeclared("FOdd", "GEOMETRY");
    EXPECT_EQ(types.Find("fdate"), ColumnKind::DateTime);
    EXPECT_EQ(types.Find("FValue"), ColumnKind::Ambiguous);
    EXPECT_EQ(types.Find("FAMOUNT"), ColumnKind::Decimal);
    EXPECT_EQ(types.Find("FOdd"), ColumnKind::Ambiguous);
    EXPECT_EQ(types.Find("FNone"), std::nullopt);
}

TEST(ColumnTypesTest, ReadsEveryTableOfTheSchemaAndItsVersion) {
    Database db = Database::Open(":memory:", OpenMode::ReadWriteCreate);
    erp::CreateErpSchema(db);
    const SchemaColumnTypes schema = ReadColumnTypes(db.get());
    EXPECT_EQ(schema.schemaVersion, ReadSchemaVersion(db.get()));
    struct {
        const char* column;
        ColumnKind kind;
    } cases[] = {
        {"FDate", ColumnKind::DateTime},     {"FReceiveDate", ColumnKind::DateTime},
        {"FNumber", ColumnKind::Text},       {"FRemainAmountFor", ColumnKind::Decimal},
        {"FModifyTime", ColumnKind::Binary}, {"FMulCy", ColumnKind::Bit},
        {"FType", ColumnKind::Integer},
        {"FValue", ColumnKind::Ambiguous},  // NVARCHAR in T_SYSTEMPROFILE, INTEGER in RowVersionByte
    };
    for (const auto& c : cases) EXPECT_EQ(schema.types.Find(c.column), c.kind) << c.column;

    // Adding a table changes the schema version, so types read earlier can be told apart from the
    // current ones.
    db.Exec("CREATE TABLE t_extra (FExtra BIT)");
    EXPECT_NE(ReadSchemaVersion(db.get()), schema.schemaVersion);
    EXPECT_EQ(ReadColumnTypes(db.get()).types.Find("FExtra"), ColumnKind::Bit);
}

}  // namespace
}  // namespace ovardx::sqlite
