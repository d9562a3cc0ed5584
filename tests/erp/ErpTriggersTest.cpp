// The ERP schema's triggers: row versions as SQL Server keeps them, whoever
// writes, and the change log of deletions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "erp/ErpSchema.h"
#include "ovardx/DatabaseConnection.h"
#include "ovardx/Error.h"
#include "sqlite_backend/SqliteConnection.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/erp/ConnectionFor.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx::erp {
namespace {

using ::ovardx::testing::TemporaryFolder;

// Each test gets its own database file in a temporary folder. raw_ is a direct SQLite handle, and
// connection_ is the library's connection that translates T-SQL.
class ErpTriggersTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = folder_.Path() / "erp.db";
        raw_ = sqlite::Database::Open(file_.string(), sqlite::OpenMode::ReadWriteCreate);
        // The schema, with its triggers, is created through the raw handle before the library
        // connection is pointed at the same file.
        CreateErpSchema(raw_);
        connection_ = std::make_shared<sqlite::SqliteConnection>(sqlite::SqliteConnection::Policy::Scripts);
        connection_->ConnString(testing::ConnectStringFor(file_));
    }

    // Through the library's connection (T-SQL, translated).
    std::shared_ptr<Recordset> Query(std::string sql) { return connection_->GetAnyRecordSet(sql); }

    // Expects exactly one matching row and returns the named column as raw bytes.
    Bytes Version(const std::string& table, const std::string& column, const std::string& where) {
        auto rows = Query("SELECT " + column + " FROM " + table + " WHERE " + where);
        EXPECT_EQ(rows->RecordCount(), 1) << table << " " << where;
        return rows->Value(column).AsBytes();
    }

    // Returns the first column of the first row as a 64-bit integer.
    std::int64_t Count(const std::string& sql) { return Query(sql)->Item(0).Value.ToInt64(); }

    TemporaryFolder folder_;
    std::filesystem::path file_;
    sqlite::Database raw_;
    std::shared_ptr<DatabaseConnection> connection_;
};

TEST_F(ErpTriggersTest, EveryInsertAndUpdateGetsAGreaterRowVersionWhoeverWrites) {
    // Raw writes use a second SQLite handle, Connection writes go through the library, and
    // RecursiveTriggers is a raw handle with recursive_triggers switched on.
    enum class Writer { Raw, Connection, RecursiveTriggers };
    const struct {
        Writer writer;
        std::string sql;
        std::string table, column, where;
    } steps[] = {
        {Writer::Raw, "INSERT INTO t_rp_contact (FNumber, FRP, FType) VALUES ('A', 1, 3)", "t_rp_contact",
         "FModifyTime", "FNumber='A'"},
        {Writer::Connection, "INSERT INTO t_RPContract (FContractNo, UUID) VALUES ('HT-1', 'U-1')", "t_RPContract",
         "FModifyTime", "FContractNo='HT-1'"},
        {Writer::Raw, "INSERT INTO t_RP_NewReceiveBill (FNumber, FPre, UUID) VALUES ('B-1', 0, 'B-1')",
         "t_RP_NewReceiveBill", "FModifyTime", "FNumber='B-1'"},
        {Writer::Connection, "INSERT INTO COM_DataChange (FSystemFlag, FType, FIfDelete) VALUES (2, 5, 0)",
         "COM_DataChange", "FTimeStamp", "FID=1"},
        {Writer::Connection, "UPDATE t_rp_contact SET FExplanation='x' WHERE FNumber='a'", "t_rp_contact",
         "FModifyTime", "FNumber='A'"},
        {Writer::Raw, "UPDATE t_RPContract SET FStatus=1 WHERE FContractNo='HT-1'", "t_RPContract", "FModifyTime",
         "FContractNo='HT-1'"},
        {Writer::Connection, "UPDATE t_RP_NewReceiveBill SET FExplanation='y' WHERE FNumber='b-1'",
         "t_RP_NewReceiveBill", "FModifyTime", "FNumber='B-1'"},
        {Writer::Raw, "UPDATE COM_DataChange SET FIfDelete=0 WHERE FID=1", "COM_DataChange", "FTimeStamp", "FID=1"},
        // With recursive triggers on, the trigger's own write must not start
        // another round.
        {Writer::RecursiveTriggers, "UPDATE t_rp_contact SET FNumber='A2' WHERE FNumber='A'", "t_rp_contact",
         "FModifyTime", "FNumber='A2'"},
        {Writer::RecursiveTriggers, "INSERT INTO t_RPContract (FContractNo, UUID) VALUES ('HT-2', 'U-2')",
         "t_RPContract", "FModifyTime", "FContractNo='HT-2'"},
    };
    // Starts at eight zero bytes so the first step's version must already be greater.
    Bytes newest(8, 0);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.sql);
        if (step.writer == Writer::Connection) {
            std::string sql = step.sql;
            connection_->GetAnyRecordSet(sql);
        } else {
            // A new handle for each raw step means the triggers run for writers other than the
            // library connection.
            sqlite::Database other = sqlite::Database::Open(file_.string(), sqlite::OpenMode::ReadWrite);
            if (step.writer == Writer::RecursiveTriggers) other.Exec("PRAGMA recursive_triggers = ON");
            other.Exec(step.sql);
        }
        const Bytes version = Version(step.table, step.column, step.where);
        // Every version is eight bytes, so successive versions are compared at equal length.
        ASSERT_EQ(version.size(), 8u);
        EXPECT_GT(version, newest);
        newest = version;
    }
    // One value per write: the counter moved exactly once per step.
    EXPECT_EQ(newest, (Bytes{0, 0, 0, 0, 0, 0, 0x07, 0xD0 + 10}));
}

// Every row of the statement's answer, its columns quoted (NULL as NULL).
std::vector<std::string> QuotedRows(sqlite::Database& db, const std::string& sql) {
    sqlite::Statement statement(db, sql);
    std::vector<std::string> rows;
    while (statement.Step()) rows.push_back(statement.ColumnText(0));
    return rows;
}

// t_rp_plan_union holds each distinct (organisation, date, remaining amount)
// of the two plan tables with the number of plan rows that have it, after
// every write form a client may use, REPLACE and UPSERT included, with the
// writer's recursive_triggers off (as clients leave it) and on.
TEST_F(ErpTriggersTest, ThePlanUnionFollowsEveryWriteForm) {
    // The rows the triggers maintain in the union table, each rendered as one quoted line.
    const std::string kept =
        "SELECT quote(FOrgID) || ' ' || quote(FDateKey) || ' ' || quote(FRemainAmountFor) || ' x' || FRows "
        "FROM t_rp_plan_union ORDER BY FOrgID, FDateKey, FRemainAmountFor";
    // The same grouping, recomputed from both plan tables. julianday of the first 23 characters
    // gives one key to '2025-02-01 10:00', '... 10:00:00' and '... 10:00:00.000', so the first two
    // steps put ar rows 3 and 4 and ap row 3 in one group counted x3. A NULL date gives a NULL
    // key.
    const std::string actual =
        "SELECT quote(FOrgID) || ' ' || quote(k) || ' ' || quote(FRemainAmountFor) || ' x' || COUNT(*) FROM ("
        "SELECT FOrgID, julianday(substr(FDate, 1, 23)) k, FRemainAmountFor FROM t_rp_plan_ar UNION ALL "
        "SELECT FOrgID, julianday(substr(FDate, 1, 23)), FRemainAmountFor FROM t_Rp_plan_ap) "
        "GROUP BY FOrgID, k, FRemainAmountFor ORDER BY FOrgID, k, FRemainAmountFor";
    const std::string ar = "t_rp_plan_ar (FID, FOrgID, FDate, FRemainAmountFor)";
    const std::string ap = "t_Rp_plan_ap (FID, FOrgID, FDate, FRemainAmountFor)";
    const std::string steps[] = {
        // Rows equal within a table and across both tables, one by value only.
        "INSERT INTO " + ar + " VALUES (1, 10, '2025-01-01', 5), (2, 10, '2025-01-01', 5), "
                              "(3, 11, '2025-02-01 10:00:00', 7), (4, 11, '2025-02-01 10:00:00.000', 7)",
        "INSERT INTO " + ap + " VALUES (1, 10, '2025-01-01', 5), (2, 12, NULL, NULL), (3, 11, '2025-02-01 10:00', 7)",
        "INSERT OR REPLACE INTO " + ar + " VALUES (3, 13, '2025-03-01', 1)",
        "REPLACE INTO " + ap + " VALUES (1, 14, '2025-04-01', 2)",
        "REPLACE INTO " + ap + " VALUES (1, 14, '2025-04-01', 2)",
        "UPDATE OR REPLACE t_rp_plan_ar SET FID = 1 WHERE FID = 4",
        "UPDATE OR REPLACE t_Rp_plan_ap SET FID = 1, FRemainAmountFor = 9 WHERE FID = 2",
        "INSERT INTO " + ar + " VALUES (2, 10, '2025-01-01', 6) "
                              "ON CONFLICT (FID) DO UPDATE SET FRemainAmountFor = excluded.FRemainAmountFor",
        "INSERT INTO " + ap + " VALUES (5, 10, '2025-01-01', 6) ON CONFLICT (FID) DO UPDATE SET FOrgID = 0",
        "INSERT INTO " + ap + " VALUES (5, 99, '2025-01-01', 6) ON CONFLICT DO NOTHING",
        "INSERT OR IGNORE INTO " + ar + " VALUES (1, 99, '2025-01-01', 6)",
        "UPDATE t_rp_plan_ar SET FDate = '2025-01-01 00:00:00' WHERE FOrgID = 10",
        "UPDATE t_Rp_plan_ap SET FAmount = 3",
        "UPDATE t_rp_plan_ar SET FID = FID + 100",
        "INSERT OR REPLACE INTO " + ap + " SELECT FID - 100, FOrgID, FDate, FRemainAmountFor FROM t_rp_plan_ar",
        "DELETE FROM t_rp_plan_ar WHERE FID = 102",
        "DELETE FROM t_Rp_plan_ap",
        "DELETE FROM t_rp_plan_ar",
    };
    // The whole sequence runs twice, each time on a new database file: once with recursive
    // triggers off and once with them on.
    for (const bool recursive : {false, true}) {
        const std::filesystem::path file = folder_.Path() / (recursive ? "recursive.db" : "plain.db");
        sqlite::Database db = sqlite::Database::Open(file.string(), sqlite::OpenMode::ReadWriteCreate);
        CreateErpSchema(db);
        db.Exec(recursive ? "PRAGMA recursive_triggers = ON" : "PRAGMA recursive_triggers = OFF");
        for (const std::string& step : steps) {
            SCOPED_TRACE((recursive ? "recursive triggers: " : "") + step);
            db.Exec(step);
            // After every single step, the maintained union must match the recomputation row for
            // row.
            EXPECT_EQ(QuotedRows(db, kept), QuotedRows(db, actual));
        }
        // Once both tables are emptied, no group may be left behind, not even one with a count of
        // zero.
        EXPECT_EQ(QuotedRows(db, "SELECT COUNT(*) FROM t_rp_plan_union"), std::vector<std::string>{"0"});
    }
}

TEST_F(ErpTriggersTest, EachRowOfAMultiRowUpdateGetsItsOwnVersion) {
    raw_.Exec("INSERT INTO t_rp_contact (FNumber, FRP, FType) VALUES ('A', 1, 3), ('B', 1, 13), ('C', 0, 3)");
    const Bytes before = Query("SELECT MAX(FModifyTime) FMT FROM t_rp_contact")->Value("FMT").AsBytes();
    // One UPDATE touches all three rows.
    raw_.Exec("UPDATE t_rp_contact SET FExplanation = 'checked'");
    // Ordering by version, each row must be above the pre-update maximum and above the row before
    // it, so no two rows share a version.
    auto rows = Query("SELECT FModifyTime FROM t_rp_contact ORDER BY FModifyTime");
    ASSERT_EQ(rows->RecordCount(), 3);
    Bytes previous = before;
    for (; !rows->Eof(); rows->MoveNext()) {
        const Bytes version = rows->Value("FModifyTime").AsBytes();
        EXPECT_GT(version, previous);
        previous = version;
    }
}

TEST_F(ErpTriggersTest, RowVersionCannotBeWritten) {
    // An explicit value on insert is replaced by the next row version.
    raw_.Exec("INSERT INTO t_RPContract (FContractNo, UUID, FModifyTime) VALUES ('HT-1', 'U-1', X'FFFFFFFFFFFFFFFF')");
    const Bytes stamped = Version("t_RPContract", "FModifyTime", "FContractNo='HT-1'");
    // The first write on a fresh schema, the same starting point the ten-step test counts up from.
    EXPECT_EQ(stamped, (Bytes{0, 0, 0, 0, 0, 0, 0x07, 0xD1}));

    // An update that sets it is refused, as SQL Server refuses it.
    try {
        // Setting the row-version column through the library must throw an Error whose description
        // contains the quoted message.
        Query("UPDATE t_RPContract SET FModifyTime=0x0000000000000001 WHERE FContractNo='HT-1'");
        FAIL() << "the update was not refused";
    } catch (const Error& error) {
        EXPECT_NE(error.record().Description.find("Cannot update a timestamp column."), std::string::npos)
            << error.record().Description;
    }
    // The refused update left the stored version as it was.
    EXPECT_EQ(Version("t_RPContract", "FModifyTime", "FContractNo='HT-1'"), stamped);
}

TEST_F(ErpTriggersTest, DeletionsAreLoggedWithTheDeletedUuid) {
    // Contract 1 has two entry lines and one scheme line, and contract 2 has one of each. The
    // bills cover FPre values 0, 1 and 2.
    raw_.Exec(
        "INSERT INTO t_RPContract (FContractID, FContractNo, UUID) VALUES (1, 'HT-1', 'C-1'), (2, 'HT-2', 'C-2');"
        "INSERT INTO t_rpcontractentry (FContractID) VALUES (1), (1), (2);"
        "INSERT INTO t_rpcontractscheme (FContractID) VALUES (1), (2);"
        "INSERT INTO t_RP_NewReceiveBill (FBillID, FPre, UUID) VALUES (1, 0, 'B-1'), (2, 1, 'B-2'), (3, 2, 'B-3');");
    const struct {
        std::string deletion;
        std::string uuid;
        int type;  // 0: nothing logged
    } cases[] = {
        {"DELETE FROM t_RPContract WHERE FContractID=1", "C-1", -1},
        {"DELETE FROM t_RP_NewReceiveBill WHERE FBillID=1", "B-1", 5},
        {"DELETE FROM t_RP_NewReceiveBill WHERE FBillID=2", "B-2", 15},
        {"DELETE FROM t_RP_NewReceiveBill WHERE FBillID=3", "B-3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deletion);
        // The newest version across both tables and the log before the deletion; the log row must
        // be stamped above it.
        const Variant newest = Query("SELECT MAX(v) FMT FROM (SELECT MAX(FModifyTime) v FROM t_RPContract UNION ALL "
                                   "SELECT MAX(FModifyTime) FROM t_RP_NewReceiveBill UNION ALL "
                                   "SELECT MAX(FTimeStamp) FROM COM_DataChange) x")
                                   ->Value("FMT");
        Query(c.deletion);
        auto logged = Query("SELECT * FROM COM_DataChange WHERE FChangedUUID='" + c.uuid + "'");
        if (c.type == 0) {
            EXPECT_EQ(logged->RecordCount(), 0);
            continue;
        }
        ASSERT_EQ(logged->RecordCount(), 1);
        // Each log row is a deletion with system flag 2, matching the filter the export pages use.
        EXPECT_EQ(logged->Value("FSystemFlag"), Variant(2));
        EXPECT_EQ(logged->Value("FType"), Variant(c.type));
        EXPECT_EQ(logged->Value("FIfDelete"), Variant(1));
        EXPECT_GT(logged->Value("FTimeStamp").AsBytes(), newest.AsBytes());
    }
    // The contract took its own lines with it, and only those.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_rpcontractentry WHERE FContractID=1"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_rpcontractscheme WHERE FContractID=1"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_rpcontractentry WHERE FContractID=2"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_rpcontractscheme WHERE FContractID=2"), 1);
}

// The deletion page has no ORDER BY; its next bound is the greatest
// FTimeStamp of the page. Rows must come oldest first, also when a row's
// version no longer follows the insertion order, or a deletion is skipped.
TEST_F(ErpTriggersTest, DeletionPageHoldsTheOldestDeletions) {
    // Three deletions are inserted in FID order. The update then gives FID 1 a newer FTimeStamp
    // than FIDs 2 and 3, so its version no longer follows insertion order.
    raw_.Exec("INSERT INTO COM_DataChange (FID, FSystemFlag, FType, FIfDelete, FChangedUUID) VALUES"
              " (1, 2, 5, 1, 'U-1'), (2, 2, 5, 1, 'U-2'), (3, 2, 5, 1, 'U-3');"
              "UPDATE COM_DataChange SET FChangedUUID = 'U-1' WHERE FID = 1");  // now the newest
    std::string bound = "0x0000000000000000";
    std::vector<std::int64_t> order;
    // Pages of two: the first holds FIDs 2 and 3, the second holds FID 1, and the third finds
    // nothing and breaks.
    for (int page = 0; page < 3; ++page) {
        const std::string sql = "SELECT TOP 2 * FROM COM_DataChange  WHERE FSystemFlag=2  AND FType=5 and "
                                "FIfDelete=1  and (FTimeStamp>" + bound + ")";
        auto rows = Query(sql);
        if (rows->Eof()) break;
        for (; !rows->Eof(); rows->MoveNext()) order.push_back(rows->Value("FID").ToInt64());
        // The next bound is the maximum FTimeStamp of this same page query, wrapped as a subquery,
        // written back as 0x plus hex digits.
        const Bytes next = Query("SELECT MAX(u.FTimeStamp) FMT FROM ( " + sql + ") u")->Value("FMT").AsBytes();
        bound = "0x" + HexDigits(next);
    }
    // Oldest version first: 2 and 3 on the first page, then 1, which the update made newest.
    EXPECT_EQ(order, (std::vector<std::int64_t>{2, 3, 1}));
}

TEST_F(ErpTriggersTest, RowsWrittenWithoutUuidGetOne) {
    // No UUID is given on either insert, so the schema must supply one.
    Query("INSERT INTO t_RPContract (FContractNo) VALUES ('HT-1')");
    Query("INSERT INTO t_RPContract (FContractNo) VALUES ('HT-2')");
    auto rows = Query("SELECT UUID FROM t_RPContract");
    ASSERT_EQ(rows->RecordCount(), 2);
    const std::string first = rows->Value("UUID").ToText();
    rows->MoveNext();
    const std::string second = rows->Value("UUID").ToText();
    // Thirty-six characters with a hyphen at index 8, and different for the two rows.
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(first[8], '-');
    EXPECT_NE(first, second);
}

// An amount column holds what SQL Server's DECIMAL(28,10) holds, so every
// value in it can be written into a document.
TEST_F(ErpTriggersTest, AmountsAreNumbersBelowTenToTheEighteen) {
    // Seeds one row so that each UPDATE below has a row to change.
    Query("INSERT INTO t_rpcontractentry (FContractID, FPriceFor) VALUES (1, 2.5)");
    // Accepted: numeric text, a large negative integer below 10^18 in magnitude, NULL, and a value
    // with many fractional digits.
    for (const char* value : {"'12.5'", "-999999999999999900", "NULL", "0.0000000033333333333333334"}) {
        SCOPED_TRACE(value);
        EXPECT_NO_THROW(Query(std::string("UPDATE t_rpcontractentry SET FPriceFor=") + value));
    }
    // Refused with an Error: non-numeric text, the magnitude 10^18 in either sign, an overflowing
    // literal, and a blob.
    for (const char* value : {"'abc'", "1e18", "-1e18", "1e999", "X'00'"}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(Query(std::string("UPDATE t_rpcontractentry SET FPriceFor=") + value), Error);
    }
}

}  // namespace
}  // namespace ovardx::erp
