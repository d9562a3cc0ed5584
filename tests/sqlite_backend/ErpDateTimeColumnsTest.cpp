// The DATETIME columns of the ERP schema: what they admit, the one form they
// store, what a plain sqlite3 client can do with them, and that the
// library's comparisons still compare by value.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SqliteTestDatabase.h"
#include "erp/ErpSchema.h"
#include "ovardx/Error.h"
#include "sqlite_backend/ColumnReader.h"
#include "sqlite_backend/SqliteConnection.h"

namespace ovardx::sqlite {
namespace {

using namespace std::string_literals;

// Each test gets a fresh database file, erp.db in its own temporary folder, holding the ERP schema
// and no rows.
class ErpDateTimeColumnsTest : public ::testing::Test {
protected:
    // The schema is built through a Database opened with ReadWriteCreate, which closes when the
    // constructor returns; tests then reopen the same file through Open().
    ErpDateTimeColumnsTest() {
        Database db = Database::Open(path_.string(), OpenMode::ReadWriteCreate);
        erp::CreateErpSchema(db);
    }

    // Opens with ReadWrite rather than ReadWriteCreate, so every call relies on the constructor
    // having created the file; each call gives a separate connection.
    Database Open() const { return Database::Open(path_.string(), OpenMode::ReadWrite); }

    // Every DATETIME column of the schema, found in the schema itself.
    std::vector<std::pair<std::string, std::string>> DateTimeColumns() const {
        Database db = Open();
        Statement columns(db, "SELECT s.name, c.name FROM sqlite_schema s JOIN pragma_table_info(s.name) c "
                              "WHERE s.type = 'table' AND c.type = 'DATETIME'");
        std::vector<std::pair<std::string, std::string>> found;
        while (columns.Step()) found.emplace_back(columns.ColumnText(0), columns.ColumnText(1));
        return found;
    }

    // folder_ must stay declared before path_: members are initialised in declaration order, and
    // path_ is built from folder_.path().
    testing::TempFolder folder_;
    std::filesystem::path path_ = folder_.path() / "erp.db";
};

// Each value is bound as a parameter into t_rp_plan_ar.FDate, so the schema alone admits or
// refuses it. Admitted values must then read back as the date DateTime::Parse gives them.
TEST_F(ErpDateTimeColumnsTest, OnlyValuesThatReadBackAsDatesAreStored) {
    struct {
        Variant value;
        bool admitted;
    } cases[] = {
        {Variant("2025-07-14"), true},
        {Variant("2025-07-14 08:30"), true},
        {Variant("2025-07-14 08:30:15"), true},
        {Variant("2025-07-14T08:30:15.123"), true},
        {Variant("2025-07-14 08:30:15.1234567"), true},
        {Variant("2024-02-29"), true},
        {Variant("2000-02-29 23:59:59"), true},
        {Variant("1753-01-01"), true},
        {Variant("9999-12-31 23:59:59.997"), true},
        {Variant("2025-02-30"), false},
        {Variant("2025-02-29"), false},
        {Variant("1900-02-29"), false},
        {Variant("2025-04-31"), false},
        {Variant("2025-13-01"), false},
        {Variant("2025-00-10"), false},
        {Variant("2025-07-00"), false},
        {Variant("2025-07-32"), false},
        {Variant("2025-07-14 25:00"), false},
        {Variant("2025-07-14 24:00"), false},
        {Variant("2025-07-14 12:60"), false},
        {Variant("2025-07-14 12:00:60"), false},
        {Variant("2025-07-14 12:00:00."), false},
        {Variant("2025-07-14 12:00:00.12a"), false},
        {Variant("2025-07-14x"), false},
        {Variant("2025-7-14"), false},   // DateTime::Parse reads it; the schema keeps one form
        {Variant("2025/07/14"), false},
        {Variant(" 2025-07-14"), false},
        {Variant("1752-12-31"), false},  // before what DateTime::Parse reads
        {Variant("someday"), false},
        {Variant(""), false},
        {Variant("20250714"), false},    // numeric affinity makes it a number
        {Variant(std::int64_t{20250714}), false},
        {Variant(2025.5), false},
        {Variant(Bytes{'2', '0', '2', '5', '-', '0', '7', '-', '1', '4'}), false},
        {Variant("2025-07-14\0"s), false},
        {Variant("2025-07-14 10:00:00.1\0x"s), false},
    };
    Database db = Open();
    for (const auto& c : cases) {
        // A blob is traced by a fixed label instead of going through ToText.
        SCOPED_TRACE(c.value.kind() == Variant::Kind::Bytes ? "a blob" : c.value.ToText());
        // A new statement per case, so a failed step leaves nothing behind for the next value.
        Statement insert(db, "INSERT INTO t_rp_plan_ar (FOrgID, FDate) VALUES (1, ?1)");
        insert.Bind(1, c.value);
        if (!c.admitted) {
            // A refused value must fail on the CHECK constraint named FDate_is_a_date. A refusal
            // for any other reason, such as another column's constraint, shows up as a mismatched
            // description.
            try {
                insert.Step();
                ADD_FAILURE() << "admitted";
            } catch (const Error& error) {
                EXPECT_EQ(error.record().Description, "CHECK constraint failed: FDate_is_a_date");
            }
            continue;
        }
        ASSERT_NO_THROW(insert.Step());
        // The row just inserted is looked up by FID against the last rowid, so FID must be the
        // table's rowid for this to find it.
        Statement read(db, "SELECT FDate FROM t_rp_plan_ar WHERE FID = " + std::to_string(db.LastInsertRowId()));
        ASSERT_TRUE(read.Step());
        // This is dereferenced without a check, so every admitted case must be one DateTime::Parse
        // reads. The stored text must then equal that date's ToText, so every written form of one
        // instant stores a single text.
        const DateTime written = *DateTime::Parse(c.value.ToText());
        // ReadColumn with ColumnType::DateTime checks the value as the library reads it,
        // separately from the text check below.
        EXPECT_EQ(ReadColumn(read, 0, ColumnType::DateTime), Variant(written));
        EXPECT_EQ(read.ColumnText(0), written.ToText());
    }
}

// Inserts and updates in any admitted form leave the one stored form in every
// column, which SQLite's own collation compares.
TEST_F(ErpDateTimeColumnsTest, EveryDateTimeColumnIsCheckedAndStoredInOneForm) {
    const auto columns = DateTimeColumns();
    // The nine are: FDate of t_rp_contact, t_rp_plan_ar, t_Rp_plan_ap and t_RPContract;
    // FReceiveDate of t_rpcontractscheme; the three date columns of t_RP_NewReceiveBill; and
    // t_rp_plan_union.FDate, which this test fills only through the plan tables.
    ASSERT_EQ(columns.size(), 9u);  // t_rp_plan_union.FDate among them
    Database db = Open();
    // Every row holds midnight of 2025-07-14, each in a different admitted form: 'T' or space,
    // with or without seconds, and with no fraction or three or four zero digits.
    db.Exec("INSERT INTO t_rp_contact (FNumber, FRP, FType, FDate) VALUES ('A', 1, 3, '2025-07-14T00:00');"
            "INSERT INTO t_rp_plan_ar (FOrgID, FDate) VALUES (1, '2025-07-14 00:00:00.000');"
            "INSERT INTO t_Rp_plan_ap (FOrgID, FDate) VALUES (1, '2025-07-14T00:00:00');"
            "INSERT INTO t_RPContract (FContractNo, FDate) VALUES ('X', '2025-07-14 00:00');"
            "INSERT INTO t_rpcontractscheme (FContractID, FReceiveDate) VALUES (1, '2025-07-14T00:00:00.0000');"
            "INSERT INTO t_RP_NewReceiveBill (FNumber, FDate, FFincDate, FCheckDate)"
            "  VALUES ('B', '2025-07-14 00:00', '2025-07-14T00:00:00', '2025-07-14 00:00:00.000');");
    // Reads the first row's text only; an empty table is reported through EXPECT_TRUE.
    const auto stored = [&](const std::string& table, const std::string& column) {
        Statement read(db, "SELECT " + column + " FROM " + table);
        EXPECT_TRUE(read.Step());
        return read.ColumnText(0);
    };
    // Before any update: the plan tables' updates below also move the union's row.
    for (const auto& [table, column] : columns) EXPECT_EQ(stored(table, column), "2025-07-14") << table << "." << column;
    for (const auto& [table, column] : columns) {
        SCOPED_TRACE(table + "." + column);
        // Shows the stored form of a time: the 'T' becomes a space and the fraction is padded to
        // three digits, so '.5' is kept as '.500'.
        EXPECT_NO_THROW(db.Exec("UPDATE " + table + " SET " + column + " = '2025-07-15T08:30:15.5'"));
        EXPECT_EQ(stored(table, column), "2025-07-15 08:30:15.500");
        // Hour 24 is refused on update as well as on insert, and Exec reports it as an Error.
        EXPECT_THROW(db.Exec("UPDATE " + table + " SET " + column + " = '2025-07-14 24:00'"), Error);
        // A literal in the stored form finds its row with plain =, with no conversion in the
        // query.
        Statement equal(db, "SELECT COUNT(*) FROM " + table + " WHERE " + column + " = '2025-07-15 08:30:15.500'");
        ASSERT_TRUE(equal.Step());
        EXPECT_EQ(equal.ColumnInt64(0), 1);

        // The declared collation, read from SQLite's column metadata, must be BINARY. Comparisons
        // on these columns then need no collation that a plain client lacks.
        const char* collation = nullptr;
        ASSERT_EQ(sqlite3_table_column_metadata(db.get(), nullptr, table.c_str(), column.c_str(), nullptr,
                                                &collation, nullptr, nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_STREQ(collation, "BINARY");
    }
}

// sqlite3 and other plain clients know none of the library's collations and
// functions: they write in any admitted form, and sort and compare.
TEST_F(ErpDateTimeColumnsTest, PlainClientsWriteSortAndCompare) {
    // Opened through the C API directly, so none of the library's functions or collations are
    // registered on this handle.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Closes the handle on every exit, including a failed ASSERT further down.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> plain(raw, &sqlite3_close);
    char* message = nullptr;
    // Six rows in mixed forms, then an update in the 'T' form, all through plain sqlite3_exec,
    // which must succeed.
    const int written = sqlite3_exec(
        raw,
        "INSERT INTO t_rp_plan_ar (FOrgID, FDate) VALUES (1, '2025-07-14T10:00:00.000'), (2, '2025-07-14 09:59:59.999'),"
        "  (3, '2025-07-14'), (4, '2025-07-14 00:00:00.001'), (5, '2025-07-13T23:59'), (6, '2025-07-14T10:00');"
        "UPDATE t_rp_plan_ar SET FDate = '2025-07-15T00:00:00' WHERE FOrgID = 6;",
        nullptr, nullptr, &message);
    EXPECT_EQ(written, SQLITE_OK) << (message ? message : "");
    // message is reset to null after freeing, so the next sqlite3_exec starts without it; freeing
    // a null pointer is harmless.
    sqlite3_free(message);
    message = nullptr;
    // An impossible date is refused with SQLITE_CONSTRAINT even on this handle, so the check needs
    // nothing the library registers.
    EXPECT_EQ(sqlite3_exec(raw, "INSERT INTO t_rp_plan_ar (FOrgID, FDate) VALUES (1, '2025-02-30')", nullptr,
                           nullptr, &message),
              SQLITE_CONSTRAINT);
    sqlite3_free(message);

    // Collects the first column of every row. If prepare fails, statement stays null and the loop
    // is skipped rather than stepping a null statement.
    const auto orgIds = [raw](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        std::vector<int> ids;
        while (statement && sqlite3_step(statement) == SQLITE_ROW) ids.push_back(sqlite3_column_int(statement, 0));
        sqlite3_finalize(statement);
        return ids;
    };
    // Byte order is date order here. For example, '2025-07-14' sorts before '2025-07-14
    // 00:00:00.001' because a prefix sorts first, and row 6, moved to the 15th, comes last.
    EXPECT_EQ(orgIds("SELECT FOrgID FROM t_rp_plan_ar ORDER BY FDate"), (std::vector<int>{5, 3, 4, 2, 1, 6}));
    // Row 3 falls out because its stored '2025-07-14' equals the lower bound and > is strict; rows
    // 2 and 4 lie inside the range.
    EXPECT_EQ(orgIds("SELECT FOrgID FROM t_rp_plan_ar WHERE FDate > '2025-07-14' AND FDate < '2025-07-14 10:00:00'"
                     " ORDER BY FOrgID"),
              (std::vector<int>{2, 4}));
    // The update's '2025-07-15T00:00:00' was stored as '2025-07-15', so the bare date matches it.
    EXPECT_EQ(orgIds("SELECT FOrgID FROM t_rp_plan_ar WHERE FDate = '2025-07-15'"), (std::vector<int>{6}));
    // The union table followed the inserts and the update with no library present, and gives
    // exactly the reverse of the order above.
    EXPECT_EQ(orgIds("SELECT FOrgID FROM t_rp_plan_union ORDER BY FDate DESC"), (std::vector<int>{6, 1, 2, 4, 3, 5}));
}

// Where the library compares dates: a column, a column of a derived table
// built from a UNION (the plan query), the literal on either side, ORDER BY.
// Its translated statements compare by value whatever the literal's form;
// plain SQL agrees where the literal is in the stored form.
TEST_F(ErpDateTimeColumnsTest, TheLibrarysComparisonsCompareByValue) {
    // Contacts 1 to 3. The plan tables hold midnight of the 14th in three forms, the 15th, and
    // 23:59:59 of the 13th.
    Open().Exec(
        "INSERT INTO t_rp_contact (FID, FNumber, FRP, FType) VALUES (1, 'A', 1, 3), (2, 'B', 1, 3), (3, 'C', 0, 3);"
        "INSERT INTO t_rp_plan_ar (FOrgID, FDate, FRemainAmountFor) VALUES "
        "  (1, '2025-07-14 00:00:00', 5), (1, '2025-07-15', 5), (2, '2025-07-14T00:00:00.000', 3);"
        "INSERT INTO t_Rp_plan_ap (FOrgID, FDate, FRemainAmountFor) VALUES (1, '2025-07-14', 5), "
        "  (3, '2025-07-13 23:59:59', 1);");
    // Translated by the library's connection (which writes COLLATE DATETIME
    // itself), and as plain SQL, which compares bytes.
    SqliteConnection connection;
    // The connection opens the same file as the plain Database below.
    connection.ConnString("Provider=SQLite;Data Source=" + path_.string());
    const Database plain = Open();
    // Returns the count from the translated statement. When plainAgrees is set, the same text run
    // untranslated must give the same count, so both readings are checked on one query.
    const auto count = [&](const std::string& condition, const std::string& from, bool plainAgrees) {
        std::string sql = "SELECT COUNT(*) n FROM " + from + " WHERE " + condition;
        const std::int64_t translated = connection.GetAnyRecordSet(sql)->Value("n").ToInt64();
        if (plainAgrees) {
            Statement untranslated(plain, sql);
            EXPECT_TRUE(untranslated.Step());
            EXPECT_EQ(untranslated.ColumnInt64(0), translated) << "plain SQL: " << condition;
        }
        return translated;
    };
    // The two plan tables are merged by UNION in the derived table d and joined to the contacts.
    const std::string plan = "t_rp_contact c join (select FOrgID,FDate,FRemainAmountFor from t_rp_plan_ar union "
                             "select FOrgID,FDate,FRemainAmountFor from t_Rp_plan_ap) d on c.FID=d.FOrgID";
    struct {
        const char* condition;
        std::string from;
        std::int64_t rows;
        bool plainAgrees;  // the literal is in the stored form
    } cases[] = {
        {"c.FDate<='2025-07-14'", "t_rp_plan_ar c", 2, true},
        {"'2025-07-14'>=c.FDate", "t_rp_plan_ar c", 2, true},
        {"c.FDate='2025-07-14'", "t_rp_plan_ar c", 2, true},
        {"c.FDate='2025-07-14 00:00:00'", "t_rp_plan_ar c", 2, false},
        {"c.FDate BETWEEN '2025-07-14' AND '2025-07-14 00:00'", "t_rp_plan_ar c", 2, true},
        {"c.FDate IN ('2025-07-15 00:00:00.000')", "t_rp_plan_ar c", 1, false},
        // The union takes (1, 2025-07-14, 5) once, as the server would.
        {"1=1", plan, 4, true},
        {"d.FDate<='2025-07-14'", plan, 3, true},
        {"'2025-07-14'>=d.FDate", plan, 3, true},
        {"d.FDate='2025-07-14'", plan, 2, true},
        {"d.FDate>=CAST('2025-07-14' AS datetime)", plan, 3, false},
    };
    // Through the union, 1=1 counts 4: the three t_rp_plan_ar rows plus (3, the 13th, 1).
    // d.FDate<='2025-07-14' drops only the 15th, giving 3.
    for (const auto& c : cases) EXPECT_EQ(count(c.condition, c.from, c.plainAgrees), c.rows) << c.condition;

    const std::vector<DateTime> newestFirst{{2025, 7, 15}, {2025, 7, 14}, {2025, 7, 14}, {2025, 7, 13, 23, 59, 59}};
    std::string ordered = "SELECT d.FDate FROM " + plan + " ORDER BY d.FDate DESC";
    // The translated ordering is read back as dates. The two midnights of the 14th, from contacts
    // 1 and 2, are equal, so their order between themselves does not matter.
    auto rows = connection.GetAnyRecordSet(ordered);
    std::vector<DateTime> dates;
    for (; !rows->Eof(); rows->MoveNext()) dates.push_back(rows->Value("FDate").ToDate());
    EXPECT_EQ(dates, newestFirst);
    Statement untranslated(plain, ordered);
    dates.clear();
    while (untranslated.Step()) dates.push_back(*DateTime::Parse(untranslated.ColumnText(0)));
    EXPECT_EQ(dates, newestFirst);
}

}  // namespace
}  // namespace ovardx::sqlite
