// The ODBC connection through the SQLite ODBC driver: values as the embedded
// connection gives them, errors, refusals, and what may never be shown.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "components/DispatchingConnection.h"
#include "database/ProviderError.h"
#include "database/StatementClock.h"
#include "odbc_backend/ConnectionTarget.h"
#include "odbc_backend/OdbcConnection.h"
#include "odbc_backend/OdbcDiagnostics.h"
#include "odbc_backend/OdbcSession.h"
#include "ovardx/CallControl.h"
#include "ovardx/Error.h"
#include "registry/LibrarySettings.h"
#include "sqlite_backend/SqliteConnection.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/odbc/OdbcTestDriver.h"
#include "tests/support/DemoDatabaseFixture.h"
#include "tests/support/ErrorOf.h"

namespace ovardx::testing {
namespace {

// Appends numbered segments until std::string::size, a byte count, reaches 120000, so row 3's
// FText is far longer than one fetch. Each segment carries its own number, so a piece lost,
// doubled or reordered while the value is read changes the text and fails the comparison.
std::string LongChineseText() {
    std::string text;
    for (int i = 0; text.size() < 120000; ++i) text += "应收账款第" + std::to_string(i) + "行；";
    return text;
}

// Builds an SQLite blob literal of 70000 bytes, two hex digits per byte taken from (i*7)%16 and
// (i*3)%16: byte 0 is 00, byte 1 is 73, byte 3 is 59. This is far more than one fetch, and a value
// cut short shows as a change of length.
std::string LongBlobLiteral() {
    std::string hex = "X'";
    for (int i = 0; i < 70000; ++i) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        hex += kDigits[(i * 7) % 16];
        hex += kDigits[(i * 3) % 16];
    }
    return hex + "'";
}

// Each test gets a fresh folder and a database file holding t_Demo, reached through two
// connections to the same file: embedded_ through the SQLite provider string and odbc_ through the
// registered ODBC driver. The tests hold what odbc_ gives against what embedded_ gives.
class OdbcConnectionTest : public ::testing::Test {
protected:
    // Registers the SQLite ODBC driver once for the suite, before any fixture constructor builds
    // an ODBC connection string.
    static void SetUpTestSuite() { RegisterSqliteOdbcDriver(); }

    // Row 1 fills every column, row 2 leaves the binary and text null, and row 3 is null in every
    // typed column but carries the long blob and long text, so each type is read both as a value
    // and as a null. path_ is ready here because members are initialised before the body runs.
    OdbcConnectionTest() {
        sqlite::Database db = sqlite::Database::Open(path_.string(), sqlite::OpenMode::ReadWriteCreate);
        db.Exec(
            "CREATE TABLE t_Demo (FID INTEGER PRIMARY KEY, FName NVARCHAR(80), FDate DATETIME, FAmount DECIMAL(18,2),"
            " FModifyTime ROWVERSION, FChecked BIT, FCount INT, FData VARBINARY(8000), FText NTEXT);"
            "INSERT INTO t_Demo VALUES (1, '上海华信贸易有限公司', '2024-02-29 13:45:10.250', 12.5,"
            " X'00000000000007D1', 1, 7, X'00FF10', 'short');"
            "INSERT INTO t_Demo VALUES (2, 'Acme & Sons', '2024-03-01', 0.25, X'00000000000007D2', 0, -4, NULL, NULL);"
            "INSERT INTO t_Demo VALUES (3, NULL, NULL, NULL, NULL, NULL, NULL, " + LongBlobLiteral() + ", '" +
            LongChineseText() + "');");
        embedded_.ConnString("Provider=SQLite;Data Source=" + path_.string());
        odbc_.ConnString(OdbcConnectString(path_));
    }

    // The same statement through both connections gives the same recordset.
    void ExpectSameRows(std::string sql) {
        SCOPED_TRACE(sql);
        // Each connection gets its own copy of the text, so the ODBC call runs the statement as
        // written even if the embedded call alters the string it was given.
        std::string copy = sql;
        const auto expected = embedded_.GetAnyRecordSet(copy);
        const auto actual = odbc_.GetAnyRecordSet(sql);
        // Column names and row counts are asserted first, so the loop below can step both
        // recordsets together and actual never reaches its end before expected does.
        ASSERT_EQ(expected->ColumnNames(), actual->ColumnNames());
        ASSERT_EQ(expected->RecordCount(), actual->RecordCount());
        for (; !expected->Eof(); expected->MoveNext(), actual->MoveNext()) {
            for (std::int32_t column = 0; column < expected->FieldCount(); ++column) {
                const Variant want = expected->Item(column).Value;
                const Variant got = actual->Item(column).Value;
                // Kind and value are checked apart, so a type change and a content change each
                // name the column. Describe output is cut to 80 characters so a mismatch on row
                // 3's long values does not flood the log.
                EXPECT_EQ(want.kind(), got.kind()) << expected->ColumnNames()[static_cast<std::size_t>(column)];
                EXPECT_TRUE(want == got) << expected->ColumnNames()[static_cast<std::size_t>(column)] << ": "
                                         << Describe(want).substr(0, 80) << " / " << Describe(got).substr(0, 80);
            }
        }
    }

    TemporaryFolder folder_;
    // Declared after folder_, so folder_ exists when this initialiser runs; both connections get
    // their strings in the constructor body, after the file is written.
    std::filesystem::path path_ = folder_.Path() / "values.db";
    sqlite::SqliteConnection embedded_;
    odbc::OdbcConnection odbc_;
};

TEST_F(OdbcConnectionTest, ValuesArriveAsTheEmbeddedConnectionGivesThem) {
    // Dates, row versions and binaries, decimals, integers, bits, Chinese and
    // long text and binary (read in pieces), nulls of every type.
    ExpectSameRows("SELECT * FROM t_Demo ORDER BY FID");
    // Expressions have no declared type: by the value.
    ExpectSameRows("SELECT MAX(FModifyTime) AS FMT, COUNT(*) AS n, MAX(FName) + N'有限' AS t, SUM(FAmount) AS s "
                   "FROM t_Demo");
    // No row has FID above 100, so MAX gives one row holding null, and an expression with no
    // declared type must come back as the same null kind on both connections.
    ExpectSameRows("SELECT MAX(FModifyTime) AS FMT FROM t_Demo WHERE FID > 100");
    // The translation runs as on the embedded database: T-SQL functions, dates by value.
    ExpectSameRows("SELECT TOP 1 CONVERT(varchar(10), FDate, 120) AS d, DATEADD(day, 1, FDate) AS next, LEN(FName) AS n "
                   "FROM t_Demo WHERE FDate >= '2024-02-29' ORDER BY FDate");
}

// The driver rejects the unknown column. The error takes the statement error number, names the
// driver in Source, and keeps both the driver's message and the bracketed SQLSTATE in Description.
TEST_F(OdbcConnectionTest, ADatabaseErrorCarriesTheDriversDiagnostics) {
    std::string sql = "SELECT FNoSuchColumn FROM t_Demo";
    const ErrorRecord error = ErrorOf([&] { odbc_.GetAnyRecordSet(sql); });
    EXPECT_EQ(error.Number, sqlite::kStatementError);
    EXPECT_EQ(error.Source, std::string("ODBC driver ") + kSqliteOdbcDriver);
    EXPECT_NE(error.Description.find("no such column"), std::string::npos) << error.Description;
    EXPECT_NE(error.Description.find("[HY000]"), std::string::npos) << error.Description;
    // The connection stays usable.
    ExpectSameRows("SELECT FID FROM t_Demo");
}

// Between statements a cancelled call stops: the next statement is not run.
TEST_F(OdbcConnectionTest, ACancelledCallRunsNoFurtherStatement) {
    // This first statement runs uncancelled, so the cancellation below meets a connection that has
    // already served a call.
    ExpectSameRows("SELECT FID FROM t_Demo");
    auto token = std::make_shared<CancellationToken>();
    // The token is cancelled before it is installed for this thread, so the very next statement on
    // this thread sees it.
    token->Cancel();
    SetThreadCancellation(token);
    std::string sql = "SELECT FID FROM t_Demo";
    // A try block rather than ErrorOf, because the failure kind is read from the Error object
    // itself; reaching ADD_FAILURE means the cancelled statement ran.
    try {
        odbc_.GetAnyRecordSet(sql);
        ADD_FAILURE() << "the statement ran";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), FailureKind::Unavailable);
        EXPECT_EQ(error.record().Number, sqlite::kStatementInterrupted);
        EXPECT_EQ(error.record().Description, "The call was cancelled");
    }
    // Clearing the thread's token lets the last statement run. The checks above only record
    // failures, so this line is reached either way.
    SetThreadCancellation(nullptr);
    ExpectSameRows("SELECT FID FROM t_Demo");
}

// What a driver's SQLSTATE says about the server, for the host to act on.
TEST(OdbcSqlStateTest, StatesOfAServerThatCannotServeAreUnavailable) {
    // Each state is held against the kind KindOfSqlState gives. The empty string, for a driver
    // that reports no state, falls to Internal like an ordinary statement error.
    const struct {
        const char* state;
        FailureKind kind;
    } cases[] = {
        {"08001", FailureKind::Unavailable}, {"08S01", FailureKind::Unavailable}, {"HYT00", FailureKind::Unavailable},
        {"HYT01", FailureKind::Unavailable}, {"40001", FailureKind::Unavailable}, {"25006", FailureKind::Unavailable},
        {"53100", FailureKind::Unavailable}, {"42S22", FailureKind::Internal},    {"42000", FailureKind::Internal},
        {"23000", FailureKind::Internal},    {"HY000", FailureKind::Internal},    {"", FailureKind::Internal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(odbc::KindOfSqlState(c.state), c.kind);
    }
}

// A connection string naming a file that does not exist must fail at open with kOpenError, and the
// file must not be created as a side effect.
TEST_F(OdbcConnectionTest, AMissingFileIsAnOpenErrorAndNoNewDatabase) {
    odbc::OdbcConnection missing;
    missing.ConnString(OdbcConnectString(folder_.Path() / "missing.db"));
    std::string sql = "SELECT 1 AS x";
    const ErrorRecord error = ErrorOf([&] { missing.GetAnyRecordSet(sql); });
    EXPECT_EQ(error.Number, sqlite::kOpenError);
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "missing.db"));
}

TEST_F(OdbcConnectionTest, OnlyOneQueryReachesTheDriver) {
    // Each text must be refused before the driver runs it: two statements, a second hidden after a
    // comment, an embedded NUL, plain writes, a write under WITH, a procedure call, a named
    // parameter and the empty text. The third entry's length is given explicitly so the string
    // keeps the NUL and what follows it.
    const std::string texts[] = {
        "SELECT FID FROM t_Demo; DELETE FROM t_Demo",
        "SELECT FID FROM t_Demo;\n-- a comment\n;UPDATE t_Demo SET FCount = 0",
        std::string("SELECT FID FROM t_Demo WHERE FName = 'a'\0' OR 1=1", 46),
        "DELETE FROM t_Demo",
        "UPDATE t_Demo SET FCount = 0",
        "WITH x AS (SELECT 1 AS a) DELETE FROM t_Demo",
        "EXEC sp_who",
        "SELECT FID FROM t_Demo WHERE FID = @id",
        "",
    };
    // sql is a fresh copy on each pass, so whatever a call does to its argument leaves the array
    // as written.
    for (std::string sql : texts) {
        SCOPED_TRACE(sql);
        const ErrorRecord error = ErrorOf([&] { odbc_.GetAnyRecordSet(sql); });
        EXPECT_EQ(error.Number, sqlite::kStatementError);
        EXPECT_NE(error.Description.find("Statement refused"), std::string::npos) << error.Description;
    }
    // A ";" in a literal, a name or a comment, and a final one, are no second statement.
    ExpectSameRows("SELECT FID, 'a;b' AS [x;y] FROM t_Demo /* ; */ WHERE FName <> ';' ORDER BY FID;");
    // Three rows remain, so none of the refused DELETE or UPDATE texts ran.
    std::string count = "SELECT COUNT(*) AS n FROM t_Demo";
    EXPECT_EQ(odbc_.GetAnyRecordSet(count)->Value("n").ToInt32(), 3);
}

TEST_F(OdbcConnectionTest, AWriteIsRefusedByTheConnectionItselfAndNeverKept) {
    // Below the statement check: the session is query-only and rolls back.
    const odbc::OdbcTarget target = odbc::ResolveOdbcTarget(OdbcConnectString(path_));
    // The session is opened from the resolved target directly, skipping OdbcConnection and its
    // statement check, so the refusal seen here comes from the session and the driver.
    auto session = odbc::Session::Connect(target);
    const ErrorRecord error = ErrorOf([&] { session->Query("DELETE FROM t_Demo"); });
    EXPECT_EQ(error.Number, sqlite::kStatementError);
    EXPECT_NE(error.Description.find("readonly"), std::string::npos) << error.Description;
    // The rollback succeeds on the same session the write failed on.
    EXPECT_TRUE(session->Rollback());
    std::string count = "SELECT COUNT(*) AS n FROM t_Demo";
    // Counted through the embedded connection, a separate handle on the file, so three rows show
    // that nothing of the DELETE reached the file.
    EXPECT_EQ(embedded_.GetAnyRecordSet(count)->Value("n").ToInt32(), 3);
}

TEST_F(OdbcConnectionTest, APasswordNeverAppearsInAnError) {
    // The secret holds a ';', the separator of both ODBC and OLE DB strings, so a parser that
    // splits it leaves Sup3r and Secret as separate pieces; each half is searched for below.
    const std::string secret = "Sup3r;Secret";
    // Cases: a driver that does not exist, the SQLite driver on a missing file with NoCreat=1, an
    // unknown OLE DB key, an unquoted password split at its ';', the split half read as a key, an
    // unclosed quote, and a well-formed SQLOLEDB string.
    const std::string strings[] = {
        // ODBC strings as they stand: the driver manager's and the driver's errors.
        "Driver={No Such Driver};Server=db;PWD={" + secret + "}",
        "Driver={" + std::string(kSqliteOdbcDriver) + "};Database=" + (folder_.Path() / "none.db").string() +
            ";NoCreat=1;PWD={" + secret + "}",
        // OLE DB strings refused while mapping.
        "Provider=SQLOLEDB;Data Source=db;Password=\"" + secret + "\";Bogus Key=1",
        "Provider=SQLOLEDB;Data Source=db;Password=Sup3r;Secret;User ID=sa",
        "Provider=SQLOLEDB;Data Source=db;Password=Sup3r;Secret=1",
        "Provider=SQLOLEDB;Data Source=db;User ID=sa;Password=\"" + secret,
        // Mapped, then refused by the driver manager: no such library.
        "Provider=SQLOLEDB;Data Source=db;User ID=sa;Password=\"" + secret + "\"",
    };
    // A driver library that is not there: the mapping runs, the connection fails.
    LibrarySettings settings = ThreadSettings();
    // The settings are kept so they can be put back after the loop. The loop holds only non-fatal
    // checks, so the restore is always reached.
    const LibrarySettings saved = settings;
    // A driver path that does not exist lets the SQLOLEDB string be mapped to ODBC and then fail
    // in the driver manager, on any machine.
    settings.odbcDriver = "/nonexistent/libtdsodbc.so";
    SetThreadSettings(settings);
    for (const std::string& connectString : strings) {
        SCOPED_TRACE(connectString);
        DispatchingConnection connection;
        connection.ConnString(connectString);
        std::string sql = "SELECT 1 AS x";
        const ErrorRecord error = ErrorOf([&] { connection.GetAnyRecordSet(sql); });
        EXPECT_EQ(error.Number, sqlite::kOpenError);
        EXPECT_FALSE(error.Description.empty());
        // Both halves are checked in Description and in Source, since a leak may show only the
        // part before or after the ';'.
        for (const char* part : {"Sup3r", "Secret"}) {
            EXPECT_EQ(error.Description.find(part), std::string::npos) << error.Description;
            EXPECT_EQ(error.Source.find(part), std::string::npos) << error.Source;
        }
    }
    SetThreadSettings(saved);
}

TEST_F(OdbcConnectionTest, TheDispatcherFollowsTheConnectionString) {
    // One connection object is reused, and each ConnString call picks the backend again. The third
    // string has no Provider key and still reaches the same SQLite file.
    DispatchingConnection connection;
    std::string sql = "SELECT FName FROM t_Demo WHERE FID = 1";
    for (const std::string& connectString :
         {"Provider=SQLite;Data Source=" + path_.string(), OdbcConnectString(path_), "Data Source=" + path_.string()}) {
        SCOPED_TRACE(connectString);
        connection.ConnString(connectString);
        EXPECT_EQ(connection.GetAnyRecordSet(sql)->Value("FName").ToText(), "上海华信贸易有限公司");
    }
    // An unsupported provider fails at open, and its message contains Provider=SQLite.
    connection.ConnString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb");
    const ErrorRecord error = ErrorOf([&] { connection.GetAnyRecordSet(sql); });
    EXPECT_EQ(error.Number, sqlite::kOpenError);
    EXPECT_NE(error.Description.find("Provider=SQLite"), std::string::npos) << error.Description;
}

}  // namespace
}  // namespace ovardx::testing
