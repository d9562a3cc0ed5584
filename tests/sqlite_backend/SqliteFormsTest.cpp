// The SQLite forms the subsystems define beside their page statements give
// exactly the rows of the statement's T-SQL text as translated, in the same
// order, on randomized databases built to hit what could tell them apart: plan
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
#include "ovardx/Query.h"
#include "ovardx/Variant.h"
#include "receive_bill/BillStatements.h"
#include "tsql/QueryForm.h"
#include "sqlite_backend/SchemaColumnTypes.h"
#include "sqlite_backend/SqliteConnection.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/sqlite_backend/SqliteTestDatabase.h"
#include "tsql/TsqlTranslator.h"

namespace ovardx::sqlite {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Binds the query's parameters, ?1 on.
void BindAll(Statement& statement, const Query* query) {
    // A null query stands for translated literal text, which has no placeholders to bind; RunRows
    // and RunValues pass null by default.
    if (!query) return;
    // Placeholders count from 1, so parameter index 0 binds to ?1 and index 2 to ?3.
    for (std::size_t index = 0; index < query->Parameters().size(); ++index)
        statement.Bind(static_cast<int>(index + 1), query->Parameters()[index].value);
}

// Every value of every row as text ("<null>" for null), in order.
Rows RunRows(const Database& db, const std::string& sql, const Query* query = nullptr) {
    Statement statement(db, sql);
    BindAll(statement, query);
    Rows rows;
    // Step yields one result row per call, so a statement without rows gives an empty Rows and a
    // failing statement stops the loop.
    while (statement.Step()) {
        std::vector<std::string> row;
        // Each column is read as text. Null is written as "<null>" so that it stays apart from
        // empty text.
        for (int column = 0; column < statement.ColumnCount(); ++column)
            row.push_back(statement.ColumnStorage(column) == StorageClass::Null ? "<null>"
                                                                               : statement.ColumnText(column));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The same by value, as the library reads it: a date in whatever written
// form as its date, 1 and 1.0 as one number.
Rows RunValues(const Database& db, const std::string& sql, const Query* query = nullptr) {
    Statement statement(db, sql);
    BindAll(statement, query);
    Rows rows;
    // Unlike RunRows, values are normalized here, so two forms that store the same value
    // differently still compare equal.
    while (statement.Step()) {
        std::vector<std::string> row;
        for (int column = 0; column < statement.ColumnCount(); ++column) {
            switch (statement.ColumnStorage(column)) {
                case StorageClass::Null: row.push_back("<null>"); break;
                case StorageClass::Integer:
                // Integers and floats both go through ColumnDouble and to_string, so 1 and 1.0
                // both become "1.000000".
                case StorageClass::Float: row.push_back(std::to_string(statement.ColumnDouble(column))); break;
                default: {
                    const std::string text = statement.ColumnText(column);
                    // Text that DateTime::Parse reads as a date is replaced by the parsed date's
                    // ToText. This lets '2025-07-14' and '2025-07-14 00:00:00' match whenever
                    // Parse reads them as the same moment. Other text is kept as it is.
                    const auto date = DateTime::Parse(text);
                    row.push_back(date ? date->ToText() : text);
                }
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Builds a file database in the ERP schema and fills it from a std::mt19937 seeded by the caller,
// so one seed always gives the same rows. The column types are read once, after the fill, and both
// the translator and the form builder use them.
class RandomErp {
public:
    // ReadWriteCreate makes the file if it is missing; each test passes a fresh path under its
    // temporary folder.
    RandomErp(const std::filesystem::path& path, unsigned seed) : db_(Database::Open(path.string(), OpenMode::ReadWriteCreate)), random_(seed) {
        erp::CreateErpSchema(db_);
        // One transaction wraps the whole fill, including the later updates, and it commits before
        // the column types are read.
        db_.Exec("BEGIN");
        for (int id = 1; id <= 4; ++id)
            db_.Exec("INSERT INTO t_item (FItemID, FItemClassID, FNumber, FName) VALUES (" + std::to_string(id) +
                     ", 1, 'C" + std::to_string(id) + "', 'N" + std::to_string(id) + "')");
        db_.Exec("INSERT INTO t_currency (FCurrencyID, FNumber, FName) VALUES (1, 'RMB', 'R'), (2, 'USD', 'U')");
        // K1 exists for both sides (FRP 1 and 0) and K2 for one, so a header's contract number can
        // match two contracts, one, or none.
        db_.Exec("INSERT INTO t_RPContract (FRP, FSystemType, FContractNo) VALUES (1, 1, 'K1'), (0, 1, 'K1'), (1, 1, 'K2')");
        // 24 headers, 30 bills and 20 contracts per database. Each header also gets 0 to 4 entries
        // in each plan table.
        for (int header = 0; header < 24; ++header) AddHeader();
        for (int bill = 0; bill < 30; ++bill) AddBill();
        for (int contract = 0; contract < 20; ++contract) AddContract();
        // Later changes give later row versions out of id order.
        db_.Exec("UPDATE t_rp_contact SET FExplanation='x' WHERE FID % 5 = 2");
        db_.Exec("UPDATE t_RP_NewReceiveBill SET FExplanation='x' WHERE FBillID % 4 = 1");
        db_.Exec("UPDATE t_RPContract SET FExplanation='x' WHERE FContractID % 3 = 0");
        db_.Exec("COMMIT");
        // Read only after COMMIT, so the types describe the schema as created, union table
        // included.
        types_ = ReadColumnTypes(db_.get()).types;
    }

    const Database& Db() const { return db_; }
    std::string Translate(const std::string& tsql) const { return TranslateTsql(tsql, types_); }
    std::string Form(const Query& query) const { return SqliteFormOf(query, types_); }

    // The bounds a caller can pass: zero and every row version of the table.
    std::vector<std::string> Bounds(const std::string& table) const {
        // Zero comes first, then each row version as uppercase hex with a 0x prefix. A table of n
        // rows therefore gives n+1 bounds, the last of which is past every row.
        std::vector<std::string> bounds{"0x0000000000000000"};
        for (const auto& row : RunRows(db_, "SELECT hex(FModifyTime) FROM " + table + " ORDER BY FModifyTime"))
            bounds.push_back("0x" + row[0]);
        return bounds;
    }

private:
    template <class T>
    const T& Pick(const std::vector<T>& values) {
        // Uniform over the indices 0 to size-1. Repeated entries weight the draw:
        // {"1","1","1","0"} gives "1" three times in four.
        return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random_)];
    }
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    void AddHeader() {
        // Function-local statics, built once and shared by every RandomErp, so the seeds change
        // only which entries are drawn.
        static const std::vector<std::string> contractNos{"NULL", "''", "'K1'", "'k2'", "'NONE'"};
        db_.Exec("INSERT INTO t_rp_contact (FNumber, FRP, FType, FCustomer, FCurrencyID, FExchangerate, FContractNo)"
                 " VALUES ('P" + std::to_string(Between(1, 6)) + "', " + Pick(std::vector<std::string>{"1", "1", "1", "0"}) +
                 ", " + Pick(std::vector<std::string>{"3", "13", "13", "1"}) + ", " +
                 Pick(std::vector<std::string>{"1", "2", "3", "4", "99"}) + ", " + Pick(std::vector<std::string>{"1", "2"}) +
                 ", 6.5, " + Pick(contractNos) + ")");
        // The header's new row id becomes FOrgID of the plan entries inserted just below.
        const std::string header = std::to_string(db_.LastInsertRowId());
        // The same midnight in three written forms, plus times just after and just before that
        // day, and null.
        static const std::vector<std::string> dates{"'2025-07-14'", "'2025-07-14 00:00:00'", "'2025-07-14T00:00:00.000'",
                                                    "'2025-07-15 10:30'", "'2025-07-13 23:59:59.999'", "NULL"};
        static const std::vector<std::string> amounts{"0", "1", "1.0", "2.5", "-3", "NULL"};
        for (const char* table : {"t_rp_plan_ar", "t_Rp_plan_ap"}) {
            // Between(0, 4) may give 0, so some headers have no entries in one plan table or in
            // both.
            for (int entry = Between(0, 4); entry > 0; --entry)
                db_.Exec(std::string("INSERT INTO ") + table + " (FOrgID, FDate, FRemainAmountFor) VALUES (" + header +
                         ", " + Pick(dates) + ", " + Pick(amounts) + ")");
        }
    }

    void AddBill() {
        db_.Exec("INSERT INTO t_RP_NewReceiveBill (FNumber, FRP, FPre, FChecker, FAmount) VALUES ('B', " +
                 Pick(std::vector<std::string>{"1", "1", "0"}) + ", " + Pick(std::vector<std::string>{"0", "1"}) + ", " +
                 Pick(std::vector<std::string>{"0", "20", "NULL"}) + ", " + std::to_string(Between(0, 30)) + ")");
    }

    void AddContract() {
        // TotalChanges grows with every insert, so each generated contract gets a contract number
        // unlike the earlier ones.
        db_.Exec("INSERT INTO t_RPContract (FRP, FSystemType, FContractNo, FTotalAmountFor) VALUES (" +
                 Pick(std::vector<std::string>{"1", "1", "0"}) + ", " + Pick(std::vector<std::string>{"1", "1", "2"}) +
                 ", 'R" + std::to_string(db_.TotalChanges()) + "', " + std::to_string(Between(0, 30)) + ")");
    }

    Database db_;
    std::mt19937 random_;
    // Declared type of every column, passed to TranslateTsql and SqliteFormOf.
    ColumnTypes types_;
};

// Runs the translated T-SQL text and the SQLite form; counts the cases.
class SqliteFormsTest : public ::testing::Test {
protected:
    // The translated text runs with no parameters; the form runs with the query's parameters
    // bound. Rows are compared as text, in the order each statement returns them.
    void ExpectSameRows(const RandomErp& erp, const Query& query) {
        const std::string literal = erp.Translate(query.Text());
        const std::string form = erp.Form(query);
        // ASSERT ends only this helper, so callers check HasFatalFailure to stop their loops.
        ASSERT_EQ(RunRows(erp.Db(), form, &query), RunRows(erp.Db(), literal)) << literal << "\n" << form;
        ++cases_;
    }

    // A plan statement: the text orders by header only, the form states the
    // order of a header's rows too. By value, the form gives the rows of the
    // text for every whole header (a full page may cut its last header's
    // rows elsewhere, which the export completes anyway), and the headers
    // in the text's order, row for row.
    void ExpectSamePlanRows(const RandomErp& erp, const Query& query, std::int32_t perCount) {
        const std::string literal = erp.Translate(query.Text());
        const std::string form = erp.Form(query);
        // A form that does not read the union table would only repeat the text, so such a form
        // fails here before any rows are compared.
        ASSERT_NE(form.find("t_rp_plan_union"), std::string::npos) << form;
        const Rows formRows = RunValues(erp.Db(), form, &query);
        const Rows literalRows = RunValues(erp.Db(), literal);
        auto headers = [](const Rows& rows) {
            std::vector<std::string> versions;
            // Column index 4 is compared as each row's header. The full sequence must match row
            // for row, which checks the order of the headers.
            for (const auto& row : rows) versions.push_back(row[4]);
            return versions;
        };
        ASSERT_EQ(headers(formRows), headers(literalRows)) << literal << "\n" << form;
        auto wholeHeaders = [perCount](Rows rows) {
            // A page is full only when a limit is set and exactly that many rows came back. For
            // example, with perCount 5 and rows whose headers are A A B C C, both trailing C rows
            // are dropped. With 3 rows nothing is dropped, and perCount 0 never trims.
            const bool full = perCount > 0 && rows.size() == static_cast<std::size_t>(perCount);
            const std::string last = rows.empty() ? std::string() : rows.back()[4];
            while (full && !rows.empty() && rows.back()[4] == last) rows.pop_back();
            // Sorting drops the order within a header, which the text leaves open.
            std::sort(rows.begin(), rows.end());
            return rows;
        };
        ASSERT_EQ(wholeHeaders(formRows), wholeHeaders(literalRows)) << literal << "\n" << form;
        ++cases_;
    }

    testing::TempFolder folder_;
    int cases_ = 0;
};

TEST_F(SqliteFormsTest, PlanPagesAndGroupsGiveTheRowsOfTheText) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        RandomErp erp(folder_.path() / ("plan" + std::to_string(seed) + ".db"), seed);
        const std::size_t rows = RunRows(erp.Db(), "SELECT COUNT(*) FROM t_rp_plan_ar").size() + 40;
        // Filters in ParsePlanFilter's Key=Value form, with "chs" passed as its second argument;
        // the empty filter adds no condition.
        for (const char* filter : {"", "DateFrom=2025-07-14", "DateTo=2025-07-14", "Number=P2", "TSql=c.FCustomer<>2"}) {
            const std::string conditions = PlanFilterConditions(ParsePlanFilter(filter, "chs"));
            for (const std::string& bound : erp.Bounds("t_rp_contact")) {
                for (std::int32_t perCount = 0; perCount <= static_cast<std::int32_t>(rows); ++perCount) {
                    SCOPED_TRACE(std::string(filter) + " after " + bound + ", " + std::to_string(perCount));
                    ExpectSamePlanRows(erp, PlanPageStatement(perCount, bound, conditions), perCount);
                    // Returning at the first fatal mismatch keeps the trace of the failing case
                    // and stops thousands of later ones from repeating it.
                    if (HasFatalFailure()) return;
                }
                SCOPED_TRACE(std::string(filter) + " group of " + bound);
                // The group statement has no page size, so 0 is passed and no trailing header is
                // trimmed.
                ExpectSamePlanRows(erp, PlanGroupStatement(bound, conditions), 0);
                if (HasFatalFailure()) return;
            }
        }
    }
    std::cout << "[ cases    ] " << cases_ << " plan pages and groups\n";
}

TEST_F(SqliteFormsTest, BillAndContractPagesGiveTheRowsOfTheTextInItsOrder) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        RandomErp erp(folder_.path() / ("keyed" + std::to_string(seed) + ".db"), seed);
        for (const char* filter : {"", "FChecker>0", "FAmount>=10 OR FNumber='x'", "(FAmount<5) OR (FChecker IS NULL)"}) {
            for (const std::string& bound : erp.Bounds("t_RP_NewReceiveBill")) {
                for (std::int32_t perCount = 0; perCount <= 32; ++perCount) {
                    // Both values of the pre argument are tried for every filter, bound and page
                    // size.
                    for (std::int16_t pre : {0, 1}) {
                        SCOPED_TRACE(std::string(filter) + " after " + bound + ", " + std::to_string(perCount));
                        ExpectSameRows(erp, BillPageStatement(pre, bound, perCount, filter));
                        if (HasFatalFailure()) return;
                    }
                }
            }
        }
        for (const char* filter : {"", "FTotalAmountFor>10", "FContractNo LIKE 'R1%'"}) {
            for (const std::string& bound : erp.Bounds("t_RPContract")) {
                for (std::int32_t perCount = 0; perCount <= 25; ++perCount) {
                    // Both sides, 1 and 0, for every contract filter, bound and page size.
                    for (std::int16_t rp : {1, 0}) {
                        SCOPED_TRACE(std::string(filter) + " after " + bound + ", " + std::to_string(perCount));
                        ExpectSameRows(erp, contracts::ContractPageStatement(perCount, rp, bound, filter));
                        if (HasFatalFailure()) return;
                    }
                }
            }
        }
    }
    std::cout << "[ cases    ] " << cases_ << " bill and contract pages\n";
}

// The union table follows the plan tables through inserts, updates and
// deletes; a database without it runs the plan statements as their text.
TEST_F(SqliteFormsTest, TheUnionTableFollowsThePlanTables) {
    const auto path = folder_.path() / "changes.db";
    RandomErp erp(path, 9);
    // Db hands out a const reference; the cast lets this test change the plan tables after the
    // fill.
    Database& db = const_cast<Database&>(erp.Db());
    // Moves dates into another written form, deletes entries, changes amounts and moves entries to
    // another header, so the union table must follow updates of key columns as well as inserts and
    // deletes.
    db.Exec("UPDATE t_rp_plan_ar SET FDate='2025-07-14 00:00:00' WHERE FID % 3 = 0;"
            "DELETE FROM t_Rp_plan_ap WHERE FID % 4 = 0;"
            "UPDATE t_Rp_plan_ap SET FRemainAmountFor=1 WHERE FID % 5 = 0;"
            "UPDATE t_rp_plan_ar SET FOrgID=FOrgID+1 WHERE FID % 7 = 0");
    // UNION keeps one row per distinct header, date key and amount. julianday of the first 23
    // characters turns every written form of a date into the same number, which is the form
    // FDateKey is compared against.
    const std::string union_ = "SELECT FOrgID, julianday(substr(FDate,1,23)), FRemainAmountFor FROM t_rp_plan_ar UNION "
                               "SELECT FOrgID, julianday(substr(FDate,1,23)), FRemainAmountFor FROM t_Rp_plan_ap ORDER BY 1, 2, 3";
    EXPECT_EQ(RunRows(db, "SELECT FOrgID, FDateKey, FRemainAmountFor FROM t_rp_plan_union ORDER BY 1, 2, 3"),
              RunRows(db, union_));
    // After the deletes, no union row may be left counting fewer than one plan entry.
    EXPECT_EQ(RunRows(db, "SELECT COUNT(*) FROM t_rp_plan_union WHERE FRows < 1")[0][0], "0");

    // Page size 0 and the zero bound, with no conditions, so the page holds every plan row.
    const Query page = PlanPageStatement(0, "0x0000000000000000", "");
    // Taken before the drop, while the translation still sees the union table among the column
    // types.
    const Rows literal = RunValues(db, erp.Translate(page.Text()));
    db.Exec("DROP TABLE t_rp_plan_union");
    SqliteConnection connection;
    connection.ConnString("Provider=SQLite;Data Source=" + path.string());
    // With the union table gone, the connection's Run must still return as many rows as the
    // literal text gave.
    EXPECT_EQ(connection.Run(page)->RecordCount(), static_cast<std::int32_t>(literal.size()));
}

}  // namespace
}  // namespace ovardx::sqlite
