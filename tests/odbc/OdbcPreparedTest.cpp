// The library's statements through the ODBC connection: prepared once per
// session, parameters bound with their columns' SQL types, the same rows as
// the embedded connection gives.

#include <gtest/gtest.h>

#include <sqlext.h>

#include <string>
#include <vector>

#include "odbc_backend/OdbcConnection.h"
#include "odbc_backend/OdbcSession.h"
#include "odbc_backend/ParameterBinding.h"
#include "odbc_backend/ParameterMarkers.h"
#include "ovardx/Error.h"
#include "ovardx/Query.h"
#include "database/ProviderError.h"
#include "sqlite_backend/SqliteConnection.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/odbc/OdbcTestDriver.h"
#include "tests/support/DemoDatabaseFixture.h"
#include "tests/support/ErrorOf.h"

namespace ovardx::testing {
namespace {

// PositionalMarkers rewrites each numbered ?N outside quotes, bracketed names, double-quoted names
// and comments as a plain ?. Its order lists, for each emitted ?, the zero-based parameter that
// marker stands for. In the first case ?1, ?2, ?1 give order {0, 1, 0}. In the second only the ?2
// after the bracketed name and the ?1 after the quoted name are markers, giving {1, 0}.
TEST(PositionalMarkers, NumbersBecomePlainMarkersOutsideTextAndComments) {
    const struct {
        const char* form;
        std::size_t count;
        const char* text;
        std::vector<std::size_t> order;
    } cases[] = {
        {"a=?1 AND b>?2 AND c=?1", 2, "a=? AND b>? AND c=?", {0, 1, 0}},
        {"x='?1' AND [y?2]=?2 AND \"z?1\"=?1 -- ?2\n", 2, "x='?1' AND [y?2]=? AND \"z?1\"=? -- ?2\n", {1, 0}},
        {"a='it''s ?1' /* ?2 */ AND b=?2", 2, "a='it''s ?1' /* ?2 */ AND b=?", {1}},
        // A bare marker follows the largest number so far, as in SQLite.
        {"a=?2 AND b=? AND c=?1", 3, "a=? AND b=? AND c=?", {1, 2, 0}},
        {"SELECT 1 {host}", 0, "SELECT 1 {host}", {}},
    };
    // In the bare-marker case, ?2 sets the largest number to 2, so the bare ? is number 3, index
    // 2, and a count of 3 admits it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const odbc::PositionalText positional = odbc::PositionalMarkers(c.form, c.count);
        EXPECT_EQ(positional.text, c.text);
        EXPECT_EQ(positional.order, c.order);
    }
    // Refused: a number above the count, zero, a mix with a named marker, an @ name, and a number
    // far above the count; each gives a statement error.
    for (const char* refused : {"a=?3", "a=?0", "a=?1 AND b=:name", "a=@p", "a=?12345678901234567890"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(ErrorOf([&] { odbc::PositionalMarkers(refused, 2); }).Number, sqlite::kStatementError);
    }
}

// Bindings maps each parameter to an ODBC SQL type, a column size and a C type. A SmallInt holding
// 70000, past the 16-bit range, is bound as SQL_INTEGER with size 10. An Int holding 2^40 becomes
// SQL_BIGINT with size 19. VarChar(4) holding six characters gets size 6, the value's length. The
// NVarChar(10) value of 5000 characters is bound with size 0.
TEST(ParameterBindings, TakeTheColumnsTypeAndNeverCutAValue) {
    Query query("test.bindings");
    query.Integer(SqlType::Int, 7)
        .Integer(SqlType::SmallInt, 3)
        .Integer(SqlType::SmallInt, 70000)
        .Integer(SqlType::Int, 1LL << 40)
        .Text(SqlType::VarChar, 20, "abc")
        .Text(SqlType::VarChar, 4, "abcdef")
        .Text(SqlType::VarChar, 20, "上海")
        .Text(SqlType::NVarChar, 80, "上海")
        .Text(SqlType::NVarChar, 10, std::string(5000, 'x'))
        .RowVersion("0x00000000000007D1");
    const struct {
        SQLSMALLINT sqlType;
        SQLULEN size;
        SQLSMALLINT cType;       // through a driver reading the client's code page
        SQLSMALLINT cTypeUtf8;   // through one reading UTF-8
    } want[] = {
        {SQL_INTEGER, 10, SQL_C_SLONG, SQL_C_SLONG},    {SQL_SMALLINT, 5, SQL_C_SLONG, SQL_C_SLONG},
        {SQL_INTEGER, 10, SQL_C_SLONG, SQL_C_SLONG},    {SQL_BIGINT, 19, SQL_C_SBIGINT, SQL_C_SBIGINT},
        {SQL_VARCHAR, 20, SQL_C_CHAR, SQL_C_CHAR},      {SQL_VARCHAR, 6, SQL_C_CHAR, SQL_C_CHAR},
        {SQL_VARCHAR, 20, SQL_C_WCHAR, SQL_C_CHAR},     {SQL_WVARCHAR, 80, SQL_C_WCHAR, SQL_C_CHAR},
        {SQL_WVARCHAR, 0, SQL_C_WCHAR, SQL_C_CHAR},     {SQL_BINARY, 8, SQL_C_BINARY, SQL_C_BINARY},
    };
    // An identity order: each parameter appears once, at its own position, so binding at matches
    // parameter at.
    std::vector<std::size_t> order;
    for (std::size_t index = 0; index < query.Parameters().size(); ++index) order.push_back(index);
    // Both text modes bind the same parameters with the same SQL types. VarChar text that is not
    // ASCII, and every NVarChar value, go wide to a code-page driver but narrow to a UTF-8 one.
    const auto codePage = odbc::Bindings(query.Parameters(), order, odbc::NarrowText::CodePage);
    const auto utf8 = odbc::Bindings(query.Parameters(), order, odbc::NarrowText::Utf8);
    ASSERT_EQ(codePage.size(), std::size(want));
    for (std::size_t at = 0; at < codePage.size(); ++at) {
        SCOPED_TRACE(query.Parameters()[at].literal.substr(0, 20));
        EXPECT_EQ(codePage[at].sqlType, want[at].sqlType);
        EXPECT_EQ(utf8[at].sqlType, want[at].sqlType);
        EXPECT_EQ(codePage[at].columnSize, want[at].size);
        EXPECT_EQ(codePage[at].cType, want[at].cType);
        EXPECT_EQ(utf8[at].cType, want[at].cTypeUtf8);
    }
    // bigInteger keeps 2^40 whole, wide holds the UTF-16 form of the VarChar 上海, and the row
    // version's hex becomes its eight bytes, high byte first.
    EXPECT_EQ(codePage[3].bigInteger, 1LL << 40);
    EXPECT_EQ(codePage[6].wide, u"上海");
    EXPECT_EQ(codePage[9].bytes, (Bytes{0, 0, 0, 0, 0, 0, 0x07, 0xD1}));
}

class OdbcPreparedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterSqliteOdbcDriver(); }

    // Row 2 stores the text ?1 as its name, so a marker rewritten inside a value shows up in the
    // results.
    OdbcPreparedTest() {
        sqlite::Database db = sqlite::Database::Open(path_.string(), sqlite::OpenMode::ReadWriteCreate);
        db.Exec(
            "CREATE TABLE t_Demo (FID INTEGER PRIMARY KEY, FNumber VARCHAR(20), FName NVARCHAR(80),"
            " FModifyTime ROWVERSION);"
            "INSERT INTO t_Demo VALUES (1, 'A01', '上海华信贸易有限公司', X'00000000000007D1');"
            "INSERT INTO t_Demo VALUES (2, 'A02', '?1', X'00000000000007D2');"
            "INSERT INTO t_Demo VALUES (3, 'B01', 'Acme & Sons', X'00000000000007D3');");
        embedded_.ConnString("Provider=SQLite;Data Source=" + path_.string());
        odbc_.ConnString(OdbcConnectString(path_));
    }

    // The rows of FID after a row version bound, of a number and a name,
    // the bound used twice, with an optional filter of the host's.
    static Query Lookup(const std::string& bound, const std::string& number, const std::string& name,
                        const std::string& filter = {}) {
        // The query carries two forms of one statement: the pieces built here, and the SQLite form
        // with ?1 to ?3 in the same parameter order. A host filter is appended to both, as {host}
        // in the SQLite form.
        Query query("test.lookup");
        query.Sql("SELECT FID FROM t_Demo WHERE FModifyTime>")
            .RowVersion(bound)
            .Sql(" AND (FNumber>=")
            .Text(SqlType::VarChar, 20, number)
            .Sql(" OR FName=")
            .Text(SqlType::NVarChar, 80, name)
            .Sql(")");
        std::string form = "SELECT FID FROM t_Demo WHERE FModifyTime>?1 AND (FNumber>=?2 OR FName=?3)";
        if (!filter.empty()) {
            query.Sql(" AND ").HostSql(HostPiece::Condition, filter);
            form += " AND {host}";
        }
        query.Sql(" ORDER BY FID");
        // ORDER BY goes onto both forms after any filter, so the two stay the same statement.
        return query.SqliteForm(form + " ORDER BY FID");
    }

    // Runs the query through either connection and collects FID from every row, so ODBC and
    // embedded results compare as plain vectors.
    std::vector<std::int64_t> Ids(DatabaseConnection& connection, const Query& query) {
        std::vector<std::int64_t> ids;
        for (const auto rows = connection.Run(query); !rows->Eof(); rows->MoveNext())
            ids.push_back(rows->Value("FID").ToInt64());
        return ids;
    }

    TemporaryFolder folder_;
    std::filesystem::path path_ = folder_.Path() / "prepared.db";
    sqlite::SqliteConnection embedded_;
    odbc::OdbcConnection odbc_;
};

TEST_F(OdbcPreparedTest, AStatementIsPreparedOncePerSessionWhateverItsValues) {
    // Bound 0x…07D0 passes all three rows; FNumber>='B' keeps row 3 and the name keeps row 1,
    // giving {1, 3}. Bound 07D1 passes rows 2 and 3, both with numbers at or after A. 0x7D2 is the
    // two bytes 07 D2, whose 07 beats the 00 every stored version starts with, so no row passes.
    // The last run keeps only row 2, named ?1.
    const struct {
        const char* bound;
        const char* number;
        const char* name;
        std::vector<std::int64_t> ids;
    } runs[] = {
        {"0x00000000000007D0", "B", "上海华信贸易有限公司", {1, 3}},
        {"0x00000000000007D1", "A", "nobody", {2, 3}},
        {"0x7D2", "A", "?1", {}},  // a short bound reads as its bytes, as the embedded database reads it
        {"0x00000000000007D1", "Z", "?1", {2}},
    };
    // PrepareCount counts prepares across all sessions, so the difference taken after the runs is
    // what these four prepared. It is one, since their text is the same and only the values
    // change.
    const std::uint64_t before = odbc::PrepareCount();
    for (const auto& run : runs) {
        SCOPED_TRACE(run.bound + std::string(" ") + run.number + " " + run.name);
        const Query query = Lookup(run.bound, run.number, run.name);
        EXPECT_EQ(Ids(odbc_, query), Ids(embedded_, query));
        EXPECT_EQ(Ids(odbc_, query), run.ids);
    }
    EXPECT_EQ(odbc::PrepareCount() - before, 1u);
    // The session still open after the runs is the one holding that prepared statement.
    ASSERT_NE(odbc_.ActiveSession(), nullptr);
    EXPECT_EQ(odbc_.ActiveSession()->PreparedCount(), 1u);

    // A host's filter is part of the statement: one more, kept beside it.
    // A "?1" inside its literal is text, not a marker.
    const Query filtered = Lookup("0x00", "A", "x", "FName = '?1'");
    EXPECT_EQ(Ids(odbc_, filtered), Ids(embedded_, filtered));
    EXPECT_EQ(Ids(odbc_, filtered), (std::vector<std::int64_t>{2}));
    // The filtered text differs, so it is prepared once more and kept beside the first.
    EXPECT_EQ(odbc::PrepareCount() - before, 2u);
    EXPECT_EQ(odbc_.ActiveSession()->PreparedCount(), 2u);
}

// The pool hands the session on with what it prepared, where the driver
// keeps prepared statements over the rollback that ends a call.
TEST_F(OdbcPreparedTest, ALaterCallOnThePooledSessionPreparesNothingAgain) {
    // Bound 0x00 and number A pass every row. CloseConn after each call hands the session back to
    // the pool, and the next call takes it up again with its prepared statement, so three calls
    // prepare once.
    const Query query = Lookup("0x00", "A", "x");
    const std::uint64_t before = odbc::PrepareCount();
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(Ids(odbc_, query), (std::vector<std::int64_t>{1, 2, 3}));
        odbc_.CloseConn();
    }
    EXPECT_EQ(odbc::PrepareCount() - before, 1u);
}

TEST_F(OdbcPreparedTest, ParametersArriveWithTheirTypes) {
    Query query("test.types");
    query.Sql("SELECT ")
        .Integer(SqlType::Int, 42)
        .Sql(" AS i, ")
        .Text(SqlType::VarChar, 20, "A01")
        .Sql(" AS v, ")
        .Text(SqlType::NVarChar, 80, "上海")
        .Sql(" AS n, ")
        .RowVersion("0x00000000000007D1")
        .Sql(" AS r");
    // The SQLite form uses ?3 and ?1 twice, giving six markers in the order 0, 1, 2, 3, 2, 0.
    // LastBoundTypes below lists one binding per marker in that order, so the repeats carry the
    // NVarChar and Int types again.
    query.SqliteForm(
        "SELECT typeof(?1) AS i, typeof(?2) AS v, typeof(?3) AS n, typeof(?4) AS r, ?3 AS name, ?1 + 1 AS next");
    const auto rows = odbc_.Run(query);
    // Storage classes as the embedded database binds them.
    const auto expected = embedded_.Run(query);
    // Each column, typeof results and values alike, must match what the embedded connection
    // returns for the same query.
    for (const char* column : {"i", "v", "n", "r", "name", "next"}) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(rows->Value(column) == expected->Value(column)) << rows->Value(column).ToText();
    }
    EXPECT_EQ(rows->Value("i").ToText(), "integer");
    EXPECT_EQ(rows->Value("r").ToText(), "blob");
    EXPECT_EQ(rows->Value("name").ToText(), "上海");
    using Bound = odbc::Session::BoundType;
    // Int 42 binds as SQL_INTEGER size 10, VarChar(20) and NVarChar(80) keep their declared sizes,
    // and the row version is eight bytes of SQL_BINARY.
    EXPECT_EQ(odbc_.ActiveSession()->LastBoundTypes(),
              (std::vector<Bound>{{SQL_INTEGER, 10}, {SQL_VARCHAR, 20}, {SQL_WVARCHAR, 80}, {SQL_BINARY, 8},
                                  {SQL_WVARCHAR, 80}, {SQL_INTEGER, 10}}));
}

TEST_F(OdbcPreparedTest, AFailedStatementReportsTheDriverAndIsPreparedAfresh) {
    Query broken("test.broken");
    broken.Sql("SELECT FID FROM t_Demo WHERE FID=").Integer(SqlType::Int, 1);
    // The SQLite form names a missing column while the piece form is valid, so the driver's
    // complaint shows that the ODBC connection runs the SQLite form.
    broken.SqliteForm("SELECT FNoSuchColumn FROM t_Demo WHERE FID=?1");
    const ErrorRecord error = ErrorOf([&] { odbc_.Run(broken); });
    EXPECT_EQ(error.Number, sqlite::kStatementError);
    EXPECT_EQ(error.Source, std::string("ODBC driver ") + kSqliteOdbcDriver);
    EXPECT_NE(error.Description.find("no such column"), std::string::npos) << error.Description;

    // The whole text is checked as GetAnyRecordSet checks it.
    const Query twoStatements = Lookup("0x00", "A", "x", "1=1; DELETE FROM t_Demo");
    // The filter adds a second statement after ';', and Run refuses the whole text.
    EXPECT_NE(ErrorOf([&] { odbc_.Run(twoStatements); }).Description.find("Statement refused"), std::string::npos);

    // Bound 0x00 passes all rows, and only row 3 has a number from B. Afterwards the session holds
    // one prepared statement, this lookup, so neither the broken text nor the refused one was
    // kept.
    const Query good = Lookup("0x00", "B", "x");
    EXPECT_EQ(Ids(odbc_, good), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(odbc_.ActiveSession()->PreparedCount(), 1u);
}

}  // namespace
}  // namespace ovardx::testing
