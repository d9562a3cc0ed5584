// Every statement of the subsystems, with values that find rows, gives through
// its SQLite form the columns, rows, values and order that its T-SQL text
// gives as translated, on the demo database.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arap_plan/PlanStatements.h"
#include "contract/ContractStatements.h"
#include "data_key/DeletionStatements.h"
#include "ovardx/Query.h"
#include "receive_bill/BillStatements.h"
#include "tsql/QueryForm.h"
#include "sqlite_backend/SchemaColumnTypes.h"
#include "sqlite_backend/SqliteConnection.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx {
namespace {

// Two connections open the same demo database file. forms_ answers each Query through Run, and
// texts_ answers its whole T-SQL text through GetAnyRecordSet. Every difference between them is
// therefore a difference between a statement's SQLite form and its translated text.
class SqliteFormsOnDemoTest : public testing::DemoDatabaseSuite {
protected:
    // Both connections get the same connect string, so both sides read the same rows.
    SqliteFormsOnDemoTest() {
        for (sqlite::SqliteConnection* connection : {&forms_, &texts_})
            connection->ConnString("Provider=SQLite;Data Source=" + DatabasePath().string());
    }

    // A value of the demo database, as text.
    std::string Pick(std::string sql, const char* column) {
        // Takes the value from the first row the query gives, read through texts_. The test uses
        // it to draw values that exist in the demo data, so that lookups built from them find
        // rows.
        return texts_.GetAnyRecordSet(sql)->Value(column).ToText();
    }

    // rowsExpected is false only for a lookup whose values are meant to find nothing. Otherwise a
    // match between two empty answers would pass without showing anything.
    void ExpectSameAnswer(const Query& query, bool rowsExpected = true) {
        SCOPED_TRACE(std::string(query.Id()) + "\n" + query.Text());
        // Every statement checked here must carry a SQLite form. An empty form fails the test at
        // once.
        ASSERT_FALSE(query.SqliteFormText().empty());
        // The form itself prepares: the connection would otherwise run the
        // text and hide a broken form.
        const sqlite::Database db = sqlite::Database::Open(DatabasePath().string(), sqlite::OpenMode::ReadOnly);
        // Opens a separate read-only handle, reads the schema's column types and prepares the form
        // built from them. A throw means the form does not compile against the demo schema.
        ASSERT_NO_THROW(sqlite::Statement(db, sqlite::SqliteFormOf(query, sqlite::ReadColumnTypes(db.get()).types)));
        // The copy is needed because GetAnyRecordSet takes the text by non-const reference.
        std::string text = query.Text();
        // The reference answer: the whole text, translated and run.
        const auto expected = texts_.GetAnyRecordSet(text);
        const auto actual = forms_.Run(query);
        EXPECT_EQ(actual->ColumnNames(), expected->ColumnNames());
        // This is an assertion rather than an expectation, so the loop below never moves actual
        // past its last row when the counts differ.
        ASSERT_EQ(actual->RecordCount(), expected->RecordCount());
        // Only the form's side is checked. The counts are already equal.
        if (rowsExpected) EXPECT_GT(actual->RecordCount(), 0);
        // Both cursors advance together. Values are compared by position, so a form that names the
        // right columns in another order fails here even though ColumnNames matched above.
        for (; !expected->Eof(); expected->MoveNext(), actual->MoveNext())
            for (std::int32_t column = 0; column < expected->FieldCount(); ++column)
                EXPECT_EQ(actual->Item(column).Value, expected->Item(column).Value)
                    << expected->ColumnNames()[static_cast<std::size_t>(column)];
    }

    sqlite::SqliteConnection forms_;
    sqlite::SqliteConnection texts_;  // runs the whole text, translated
};

// The picks below come first, so every statement is built with values that exist in this database.
TEST_F(SqliteFormsOnDemoTest, EachFormAnswersAsItsText) {
    const std::string zero = "0x0000000000000000";
    // Picks the lowest contract that has entries, and below it the lowest that has schemes, so the
    // entries and schemes statements each return rows.
    const std::int32_t contract = std::stoi(Pick("SELECT MIN(FContractID) AS v FROM t_rpcontractentry", "v"));
    const std::int32_t schemed = std::stoi(Pick("SELECT MIN(FContractID) AS v FROM t_rpcontractscheme", "v"));
    const std::string contractUuid = Pick("SELECT UUID FROM t_RPContract WHERE FContractNo IS NOT NULL", "UUID");
    // The number is taken from a contract with FRP=1, which matches the 1 passed to
    // ContractByNumberStatement below.
    const std::string contractNo = Pick("SELECT FContractNo FROM t_RPContract WHERE FRP=1 AND FContractNo IS NOT NULL", "FContractNo");
    const std::string billUuid = Pick("SELECT UUID FROM t_rp_newreceivebill", "UUID");
    const std::string currencyUuid = Pick("SELECT UUID FROM t_Currency", "UUID");
    // The item's number and name are each read with the class as filter, so the number lookup
    // searches the class it was drawn from.
    const std::string itemClass = Pick("SELECT FItemClassID FROM t_Item", "FItemClassID");
    const std::string itemNumber = Pick("SELECT FNumber FROM t_Item WHERE FItemClassID=" + itemClass, "FNumber");
    const std::string itemName = Pick("SELECT FName FROM t_Item WHERE FItemClassID=" + itemClass, "FName");
    const std::string unitNumber = Pick("SELECT FNumber FROM t_measureunit", "FNumber");
    const std::string unitName = Pick("SELECT FName FROM t_measureunit", "FName");

    ExpectSameAnswer(PlanMaxTimeStampStatement());
    ExpectSameAnswer(BillMaxTimeStampStatement(0));
    ExpectSameAnswer(BillMaxTimeStampStatement(1));
    // The arguments are the FPre flag, the lower row-version bound, the TOP count and the host
    // condition. An all-zero bound admits every row.
    ExpectSameAnswer(BillPageStatement(0, zero, 7, ""));
    // A count of 0 leaves TOP out of the text entirely, as the pinned texts show. This run also
    // adds a host condition.
    ExpectSameAnswer(BillPageStatement(1, zero, 0, "FAmount > 100 OR FNumber LIKE '%1'"));
    ExpectSameAnswer(contracts::ContractMaxTimeStampStatement(1));
    ExpectSameAnswer(contracts::ContractPageStatement(5, 1, zero, ""));
    ExpectSameAnswer(contracts::ContractPageStatement(0, 1, zero, "FContractNo LIKE '%1%'"));
    ExpectSameAnswer(contracts::ContractEntriesStatement(contract));
    ExpectSameAnswer(contracts::ContractSchemesStatement(schemed));
    ExpectSameAnswer(contracts::ReferenceByUuidStatement("Currency", 0, currencyUuid));
    ExpectSameAnswer(contracts::ReferenceByNumberStatement("Item", std::stoi(itemClass), itemNumber, itemName));
    ExpectSameAnswer(contracts::ReferenceByNumberStatement("MeasureUnit", 0, unitNumber, unitName));
    // A UUID that matches nothing: both sides must agree on an empty answer.
    ExpectSameAnswer(contracts::ReferenceByUuidStatement("MeasureUnit", 0, "no such uuid"), false);
    ExpectSameAnswer(contracts::ContractByUuidStatement(contractUuid));
    ExpectSameAnswer(contracts::ContractByNumberStatement(1, contractNo));
    // rowsExpected keeps its default, so each of these change types must have rows in the demo
    // data, both for the maximum and for a page of 3.
    for (const std::int16_t changeType : {-1, 5, 15}) {
        ExpectSameAnswer(DeletionMaxTimeStampStatement(changeType));
        ExpectSameAnswer(DeletionPageStatement(changeType, 3, zero));
    }
    // This unqualified ContractByUuidStatement is the deletion subsystem's lookup, not the
    // contracts:: one above.
    ExpectSameAnswer(ContractByUuidStatement(contractUuid));
    ExpectSameAnswer(BillByUuidStatement(billUuid));
}

}  // namespace
}  // namespace ovardx
