// The page statements as SQLite runs them after RewritePageStatement give
// exactly the rows of their literal translation, in the same order, on
// randomized databases built to hit what could tell them apart: plan
// entries equal in both plan tables, the same date written in other forms,
// 1 and 1.0, zero amounts, null dates, headers of other sides and types,
// customers with no row, contract numbers of no, one and two contracts;
// every page size from 1 to past the end and no limit; every bound; filters.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "arap_plan/PlanFilter.h"
#include "arap_plan/PlanStatements.h"
#include "contract/ContractStatements.h"
#include "erp/ErpSchema.h"
#include "ovardx/DateTime.h"
#include "ovardx/Variant.h"
#include "receive_bill/BillStatements.h"
#include "sqlite_backend/ColumnTypes.h"
#include "sqlite_backend/PageRewrites.h"
#include "sqlite_backend/SqliteHandle.h"
#include "sqlite_backend/TsqlTranslator.h"
#include "tests/sqlite_backend/SqliteTestDatabase.h"

namespace ovardx::sqlite {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every value of every row as text ("<null>" for null), in order.
Rows RunRows(const Database& db, const std::string& sql) {
    // Two rows match only if their stored texts are equal. A null becomes "<null>" so it never
    // equals an empty text.
    Statement statement(db, sql);
    Rows rows;
    while (statement.Step()) {
        std::vector<std::string> row;
        for (int column = 0; column < statement.ColumnCount(); ++column)
            row.push_back(statement.ColumnStorage(column) == StorageClass::Null ? "<null>"
                                                                               : statement.ColumnText(column));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The same by value, as the library reads it: a date in whatever written
// form as its date, 1 and 1.0 as one number.
Rows RunValues(const Database& db, const std::string& sql) {
    // Integers and floats both go through ColumnDouble and std::to_string, so 1 and 1.0 both give
    // "1.000000". Text that DateTime::Parse reads is replaced by its ToText, so every written form
    // of one date gives one string; other text and blobs stay as text.
    Statement statement(db, sql);
    Rows rows;
    while (statement.Step()) {
        std::vector<std::string> row;
        for (int column = 0; column < statement.ColumnCount(); ++column) {
            switch (statement.ColumnStorage(column)) {
                case StorageClass::Null: row.push_back("<null>"); break;
                case StorageClass::Integer:
                case StorageClass::Float: row.push_back(std::to_string(statement.ColumnDouble(column))); break;
                default: {
                    const std::string text = statement.ColumnText(column);
                    const auto date = DateTime::Parse(text);
                    row.push_back(date ? date->ToText() : text);
                }
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Builds a random ERP database from a seed with std::mt19937. One seed gives one database on a
// given standard library, but the standard leaves the distributions' algorithms to each library.
class RandomErp {
public:
    // db_ is declared before random_, so the database is open before any draw.
    RandomErp(const std::filesystem::path& path, unsigned seed) : db_(Database::Open(path.string(), OpenMode::ReadWriteCreate)), random_(seed) {
        erp::CreateErpSchema(db_);
        // All rows, including the later updates, go into one transaction.
        db_.Exec("BEGIN");
        // Items 1 to 4. Headers draw FCustomer from 1 to 4 or 99, and 99 has no item row.
        for (int id = 1; id <= 4; ++id)
            db_.Exec("INSERT INTO t_item (FItemID, FItemClassID, FNumber, FName) VALUES (" + std::to_string(id) +
                     ", 1, 'C" + std::to_string(id) + "', 'N" + std::to_string(id) + "')");
        db_.Exec("INSERT INTO t_currency (FCurrencyID, FNumber, FName) VALUES (1, 'RMB', 'R'), (2, 'USD', 'U')");
        // K1 is on two contracts, FRP 1 and FRP 0, and K2 is on one. Headers carry NULL, '', 'K1',
        // 'k2' or 'NONE' as their contract number.
        db_.Exec("INSERT INTO t_RPContract (FRP, FSystemType, FContractNo) VALUES (1, 1, 'K1'), (0, 1, 'K1'), (1, 1, 'K2')");
        // 24 headers, 30 bills and 20 contracts, so t_RPContract ends with 23 rows counting the
        // three above.
        for (int header = 0; header < 24; ++header) AddHeader();
        for (int bill = 0; bill < 30; ++bill) AddBill();
        for (int contract = 0; contract < 20; ++contract) AddContract();
        // Later changes give later row versions out of id order.
        db_.Exec("UPDATE t_rp_contact SET FExplanation='x' WHERE FID % 5 = 2");
        db_.Exec("UPDATE t_RP_NewReceiveBill SET FExplanation='x' WHERE FBillID % 4 = 1");
        db_.Exec("UPDATE t_RPContract SET FExplanation='x' WHERE FContractID % 3 = 0");
        db_.Exec("COMMIT");
        // Column types and rewrite support are read after COMMIT, from the finished schema;
        // Translate and the tests use both.
        types_ = ReadColumnTypes(db_.get()).types;
        support_ = ReadRewriteSupport(db_.get());
    }

    const Database& Db() const { return db_; }
    const RewriteSupport& Support() const { return support_; }
    std::string Translate(const std::string& tsql) const { return TranslateTsql(tsql, types_); }

    // The bounds a caller can pass: zero and every row version of the table.
    std::vector<std::string> Bounds(const std::string& table) const {
        // The fixed zero text, then every FModifyTime as 0x-prefixed hex, oldest first: one bound
        // per row version.
        std::vector<std::string> bounds{"0x0000000000000000"};
        for (const auto& row : RunRows(db_, "SELECT hex(FModifyTime) FROM " + table + " ORDER BY FModifyTime"))
            bounds.push_back("0x" + row[0]);
        return bounds;
    }

private:
    // Draws a uniform index over the whole vector. A value listed more than once is drawn more
    // often, e.g. {"1","1","1","0"} gives "1" three times in four.
    template <class T>
    const T& Pick(const std::vector<T>& values) {
        return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random_)];
    }
    // Both ends are included.
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // FNumber is P1 to P6, FRP is 1 three times in four, and FType is 13 half the time and 3 or 1
    // otherwise.
    void AddHeader() {
        static const std::vector<std::string> contractNos{"NULL", "''", "'K1'", "'k2'", "'NONE'"};
        db_.Exec("INSERT INTO t_rp_contact (FNumber, FRP, FType, FCustomer, FCurrencyID, FExchangerate, FContractNo)"
                 " VALUES ('P" + std::to_string(Between(1, 6)) + "', " + Pick(std::vector<std::string>{"1", "1", "1", "0"}) +
                 ", " + Pick(std::vector<std::string>{"3", "13", "13", "1"}) + ", " +
                 Pick(std::vector<std::string>{"1", "2", "3", "4", "99"}) + ", " + Pick(std::vector<std::string>{"1", "2"}) +
                 ", 6.5, " + Pick(contractNos) + ")");
        // The new header's rowid becomes the FOrgID of its plan entries.
        const std::string header = std::to_string(db_.LastInsertRowId());
        // Three texts of midnight of the 14th, so equal dates reach the union in different forms;
        // NULL dates are included too.
        static const std::vector<std::string> dates{"'2025-07-14'", "'2025-07-14 00:00:00'", "'2025-07-14T00:00:00.000'",
                                                    "'2025-07-15 10:30'", "'2025-07-13 23:59:59.999'", "NULL"};
        // Both "1" and "1.0", alongside 0, a negative amount and NULL.
        static const std::vector<std::string> amounts{"0", "1", "1.0", "2.5", "-3", "NULL"};
        // Each table draws its own count, 0 to 4, for every header. A header can therefore have
        // entries in one table, both or neither, and an entry can repeat in both.
        for (const char* table : {"t_rp_plan_ar", "t_Rp_plan_ap"}) {
            for (int entry = Between(0, 4); entry > 0; --entry)
                db_.Exec(std::string("INSERT INTO ") + table + " (FOrgID, FDate, FRemainAmountFor) VALUES (" + header +
                         ", " + Pick(dates) + ", " + Pick(amounts) + ")");
        }
    }

    // FPre 0 or 1 meets both values of pre in the bill test. FChecker is 0, 20 or NULL, against
    // the FChecker>0 filter, and FAmount 0 to 30 against FAmount>=10.
    void AddBill() {
        db_.Exec("INSERT INTO t_RP_NewReceiveBill (FNumber, FRP, FPre, FChecker, FAmount) VALUES ('B', " +
                 Pick(std::vector<std::string>{"1", "1", "0"}) + ", " + Pick(std::vector<std::string>{"0", "1"}) + ", " +
                 Pick(std::vector<std::string>{"0", "20", "NULL"}) + ", " + std::to_string(Between(0, 30)) + ")");
    }

    // FContractNo is 'R' followed by TotalChanges, which grows with each insert, so no two of
    // these contracts share a number; 'R1%' matches some of them.
    void AddContract() {
        db_.Exec("INSERT INTO t_RPContract (FRP, FSystemType, FContractNo, FTotalAmountFor) VALUES (" +
                 Pick(std::vector<std::string>{"1", "1", "0"}) + ", " + Pick(std::vector<std::string>{"1", "1", "2"}) +
                 ", 'R" + std::to_string(db_.TotalChanges()) + "', " + std::to_string(Between(0, 30)) + ")");
    }

    Database db_;
    std::mt19937 random_;
    ColumnTypes types_;
    RewriteSupport support_;
};

// Runs the literal translation and the rewrite; counts the cases.
class PageRewritesTest : public ::testing::Test {
protected:
    // Translates, then rewrites with the database's support, and demands a changed text, so the
    // comparison never passes by running one statement twice. Rows must match as stored text,
    // order included.
    void ExpectSameRows(const RandomErp& erp, const std::string& tsql) {
        const std::string literal = erp.Translate(tsql);
        const std::string rewritten = RewritePageStatement(literal, erp.Support());
        ASSERT_NE(rewritten, literal) << "not rewritten: " << literal;
        ASSERT_EQ(RunRows(erp.Db(), rewritten), RunRows(erp.Db(), literal)) << literal << "\n" << rewritten;
        ++cases_;
    }

    // A plan statement: the literal translation with its ties put in order
    // gives the rows of the literal translation (by header; a full page may
    // cut its last header's rows elsewhere, which the export completes
    // anyway), and the union table gives the same rows, by value, in the
    // same order.
    void ExpectSamePlanRows(const RandomErp& erp, const std::string& tsql, std::int32_t perCount) {
        const std::string literal = erp.Translate(tsql);
        // An empty RewriteSupport gives the rewrite without the union table; it is the reference
        // the union version must match row for row.
        const std::string ordered = RewritePageStatement(literal, RewriteSupport{});
        const std::string rewritten = RewritePageStatement(literal, erp.Support());
        // The two rewrites must differ, which shows the second one reads the union table.
        ASSERT_NE(rewritten, ordered) << "the union table is not read: " << rewritten;
        const Rows orderedRows = RunValues(erp.Db(), ordered);
        // Compared by value, because the union table can give another written form of the same
        // date, or 1.0 for 1.
        ASSERT_EQ(RunValues(erp.Db(), rewritten), orderedRows) << ordered << "\n" << rewritten;
        // With a full page, every trailing row of the last header (column 4) is dropped, then the
        // rows are sorted. For example, perCount 3 with headers A, A, B keeps A, A; perCount 0
        // means no limit, so nothing is dropped.
        auto wholeHeaders = [perCount](Rows rows) {
            const bool full = perCount > 0 && rows.size() == static_cast<std::size_t>(perCount);
            const std::string last = rows.empty() ? std::string() : rows.back()[4];
            while (full && !rows.empty() && rows.back()[4] == last) rows.pop_back();
            std::sort(rows.begin(), rows.end());
            return rows;
        };
        ASSERT_EQ(wholeHeaders(orderedRows), wholeHeaders(RunValues(erp.Db(), literal))) << literal;
        ++cases_;
    }

    testing::TempFolder folder_;
    int cases_ = 0;
};

// Each seed builds its own database, and every plan filter, every bound and every page size are
// tried together.
TEST_F(PageRewritesTest, PlanPagesGiveTheLiteralRowsInTheLiteralOrder) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        RandomErp erp(folder_.path() / ("plan" + std::to_string(seed) + ".db"), seed);
        // The union table must be in place, or the rewrites below could not use it.
        ASSERT_TRUE(erp.Support().planUnion);
        const std::size_t rows = RunRows(erp.Db(), "SELECT COUNT(*) FROM t_rp_plan_ar").size() + 40;
        for (const char* filter : {"", "DateFrom=2025-07-14", "DateTo=2025-07-14", "Number=P2", "TSql=c.FCustomer<>2"}) {
            // Each filter is given as text, parsed with "chs", and turned into the statement's
            // conditions.
            const std::string conditions = PlanFilterConditions(ParsePlanFilter(filter, "chs"));
            for (const std::string& bound : erp.Bounds("t_rp_contact")) {
                // perCount 0 is the page with no limit.
                for (std::int32_t perCount = 0; perCount <= static_cast<std::int32_t>(rows); ++perCount) {
                    SCOPED_TRACE(std::string(filter) + " after " + bound + ", " + std::to_string(perCount));
                    ExpectSamePlanRows(erp, PlanPageStatement(perCount, bound, conditions).Text(), perCount);
                    // Stops at the first fatal mismatch, so that case's trace is the one reported
                    // instead of a flood of repeats.
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
    // Prints how many pages were compared.
    std::cout << "[ cases    ] " << cases_ << " plan pages\n";
}

// Bill page sizes run to 32 over 30 bills, and contract sizes to 25 over 23 contracts, so the last
// pages run past the end. pre and rp take both values.
TEST_F(PageRewritesTest, BillAndContractPagesGiveTheLiteralRowsInTheLiteralOrder) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        RandomErp erp(folder_.path() / ("keyed" + std::to_string(seed) + ".db"), seed);
        for (const char* filter : {"", "FChecker>0", "FAmount>=10 OR FNumber='x'"}) {
            // Bill pages take their bounds from the bill table's row versions, and contract pages
            // below from t_RPContract's.
            for (const std::string& bound : erp.Bounds("t_RP_NewReceiveBill")) {
                for (std::int32_t perCount = 0; perCount <= 32; ++perCount) {
                    for (std::int16_t pre : {0, 1}) {
                        SCOPED_TRACE(std::string(filter) + " after " + bound + ", " + std::to_string(perCount));
                        ExpectSameRows(erp, BillPageStatement(pre, bound, perCount, filter).Text());
                        if (HasFatalFailure()) return;
                    }
                }
            }
        }
        for (const char* filter : {"", "FTotalAmountFor>10", "FContractNo LIKE 'R1%'"}) {
            for (const std::string& bound : erp.Bounds("t_RPContract")) {
                for (std::int32_t perCount = 0; perCount <= 25; ++perCount) {
                    for (std::int16_t rp : {1, 0}) {
                        SCOPED_TRACE(std::string(filter) + " after " + bound + ", " + std::to_string(perCount));
                        ExpectSameRows(erp, contracts::ContractPageStatement(perCount, rp, bound, filter).Text());
                        if (HasFatalFailure()) return;
                    }
                }
            }
        }
    }
    std::cout << "[ cases    ] " << cases_ << " bill and contract pages\n";
}

// The union table follows the plan tables through inserts, updates and
// deletes, and a database without it is left as it is.
TEST_F(PageRewritesTest, TheUnionTableFollowsThePlanTables) {
    // Seed 9. The const_cast lets the test change the database that RandomErp only hands out as
    // const.
    RandomErp erp(folder_.path() / "changes.db", 9);
    Database& db = const_cast<Database&>(erp.Db());
    // After the union table was filled: dates are moved to another written form, amounts are
    // changed, entries are moved to another header, and entries are deleted.
    db.Exec("UPDATE t_rp_plan_ar SET FDate='2025-07-14 00:00:00' WHERE FID % 3 = 0;"
            "DELETE FROM t_Rp_plan_ap WHERE FID % 4 = 0;"
            "UPDATE t_Rp_plan_ap SET FRemainAmountFor=1 WHERE FID % 5 = 0;"
            "UPDATE t_rp_plan_ar SET FOrgID=FOrgID+1 WHERE FID % 7 = 0");
    // The expected union, computed directly. julianday of the first 23 characters turns each
    // written form of a date into one number, so forms of one date fall together, as the union
    // table's FDateKey must.
    const std::string union_ = "SELECT FOrgID, julianday(substr(FDate,1,23)), FRemainAmountFor FROM t_rp_plan_ar UNION "
                               "SELECT FOrgID, julianday(substr(FDate,1,23)), FRemainAmountFor FROM t_Rp_plan_ap ORDER BY 1, 2, 3";
    EXPECT_EQ(RunRows(db, "SELECT FOrgID, FDateKey, FRemainAmountFor FROM t_rp_plan_union ORDER BY 1, 2, 3"),
              RunRows(db, union_));
    // After the deletes, no union row is left with FRows below 1.
    EXPECT_EQ(RunRows(db, "SELECT COUNT(*) FROM t_rp_plan_union WHERE FRows < 1")[0][0], "0");

    // With one of its triggers gone, the union table is no longer reported as supported, and the
    // rewrite must not read it.
    db.Exec("DROP TRIGGER tr_t_Rp_plan_ap_union_update");
    EXPECT_FALSE(ReadRewriteSupport(db.get()).planUnion);
    const std::string literal = erp.Translate(PlanPageStatement(10, "0x0000000000000000", "").Text());
    EXPECT_EQ(RewritePageStatement(literal, ReadRewriteSupport(db.get())).find("t_rp_plan_union"), std::string::npos);
}

}  // namespace
}  // namespace ovardx::sqlite
