/*
 * Tests the contract updater registered under kContractUpdaterProgId against a fresh demo
 * database: deleting contracts, adding and replacing them with their entry and scheme lines,
 * rolling back failed saves, rounding and refusing amounts, refusing duplicate numbers, and
 * reusing kept statements. Each test's SetUp builds the database file and registers the ERP
 * components before the updater is created. The updater writes through its own connection, and
 * every check reopens the file read-only, so assertions see only what was committed. Header,
 * Entries and Schemes build the three inputs that Save takes.
 */
#include "erp/ContractUpdaterStandIn.h"

#include "erp/DecimalColumn.h"

#include <gtest/gtest.h>

#include "erp/DemoDatabase.h"
#include "erp/ErpComponents.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/Error.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx::testing {
namespace {

// Each test gets its own demo database, since the stand-in writes.
class ContractUpdaterStandInTest : public ::testing::Test {
protected:
    // The database must exist and the components be registered before Create, since the updater is
    // created by its prog id from the registry.
    void SetUp() override {
        path_ = folder_.Path() / "demo.db";
        summary_ = erp::CreateDemoDatabase(path_);
        props_ = PropsFor(path_, erp::kAdministratorUserId);
        erp::RegisterErpComponents();
        updater_ = ComponentRegistry::Create<ContractUpdater>(kContractUpdaterProgId);
    }

    // Opens a new read-only connection for each query, so a check never shares the updater's
    // connection or sees its uncommitted work. It returns the first column of the first row; if
    // there is no row, the EXPECT_TRUE fails but the column is still read.
    std::int64_t Count(const std::string& sql) {
        sqlite::Database db = sqlite::Database::Open(path_.string(), sqlite::OpenMode::ReadOnly);
        sqlite::Statement statement(db, sql);
        EXPECT_TRUE(statement.Step());
        return statement.ColumnInt64(0);
    }

    // Same as Count, but returns the first column as text, which is how the rounding and status
    // checks compare stored values.
    std::string Text(const std::string& sql) {
        sqlite::Database db = sqlite::Database::Open(path_.string(), sqlite::OpenMode::ReadOnly);
        sqlite::Statement statement(db, sql);
        EXPECT_TRUE(statement.Step());
        return statement.ColumnText(0);
    }

    // Builds a valid header whose FContractID picks the operation: 0 adds a new contract, and an
    // existing id replaces that contract. FTotalAmountFor is 210.6 and FExchangeRate is 1 unless a
    // test overrides it.
    static std::shared_ptr<ValueDictionary> Header(std::int32_t contractId, const std::string& number) {
        auto header = NewRecord();
        header->SetValue("FRP", 1);
        header->SetValue("FContractTypeID", 1);
        header->SetValue("FContractNo", number);
        header->SetValue("FContractName", "Pumps");
        header->SetValue("FCustomer", 1);
        header->SetValue("FCurrencyID", 1);
        header->SetValue("FExchangeRate", "1");
        header->SetValue("FTotalAmountFor", "210.6");
        header->SetValue("FReceiveAmountFor", 0);
        header->SetValue("FExplanation", "");
        header->SetValue("FDate", "2024-03-05");
        header->SetValue("FText", "");
        header->SetValue("FCashDiscount", "");
        header->SetValue("FContractID", contractId);
        header->SetValue("FSystemType", 1);
        return header;
    }

    // Returns count entry lines. Each line has FProductID and FUnitID set to 1 and every amount
    // field set to 2.5; a line without FProductID is what makes a save fail in
    // AFailingSaveWritesNothing.
    static std::shared_ptr<ValueVector> Entries(int count) {
        auto list = NewList();
        for (int i = 0; i < count; ++i) {
            auto entry = NewRecord();
            for (const char* key : {"FProductID", "FUnitID"}) entry->SetValue(key, 1);
            for (const char* key : {"FQuantity", "FTaxPriceFor", "FTaxRate", "FBusinessDiscountRate", "FPriceFor",
                                    "FAmountFor", "FTaxFor", "FAmountIncludeTaxFor", "FBusinessDiscountFor"})
                entry->SetValue(key, 2.5);
            list->Add(entry);
        }
        return list;
    }

    // Returns count scheme lines, each with 100 due on 2024-04-01. Passing 0 gives an empty list,
    // which is how a test clears a contract's schemes.
    static std::shared_ptr<ValueVector> Schemes(int count) {
        auto list = NewList();
        for (int i = 0; i < count; ++i) {
            auto scheme = NewRecord();
            scheme->SetValue("FReceiveDate", "2024-04-01");
            scheme->SetValue("FAmountFor", 100);
            scheme->SetValue("FCurrencyID", 1);
            scheme->SetValue("FExchangeRate", 1);
            list->Add(scheme);
        }
        return list;
    }

    // Declared first so that it is destroyed last, after updater_ and the other members that refer
    // to the file inside it.
    TemporaryFolder folder_;
    std::filesystem::path path_;
    erp::DemoSummary summary_;
    std::string props_;
    std::shared_ptr<ContractUpdater> updater_;
};

TEST_F(ContractUpdaterStandInTest, DeleteRemovesTheContractWithItsLinesAndLogsIt) {
    const auto& sample = summary_.SampleContract;
    ASSERT_GT(sample.Id, 0);
    const std::string id = std::to_string(sample.Id);
    // Counts the delete log rows taken before the call, so the check below needs exactly one new
    // row, whatever the demo data logged already.
    const std::int64_t logged = Count("SELECT COUNT(*) FROM COM_DataChange WHERE FIfDelete=1");
    std::int32_t contractId = static_cast<std::int32_t>(sample.Id);
    bool receivable = true;
    updater_->Delete(props_, contractId, receivable);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract WHERE FContractID=" + id), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_rpcontractentry WHERE FContractID=" + id), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_rpcontractscheme WHERE FContractID=" + id), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM COM_DataChange WHERE FIfDelete=1"), logged + 1);
    // The log row must carry the deleted contract's UUID with FType -1, so the UUID has to be read
    // before the header row is gone.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM COM_DataChange WHERE FType=-1 AND FChangedUUID='" + sample.Uuid + "'"), 1);
}

TEST_F(ContractUpdaterStandInTest, DeleteRefusesAnUnknownIdOrTheOtherSide) {
    const auto& sample = summary_.SampleContract;
    struct Case {
        std::int32_t id;
        bool receivable;
    } cases[] = {{static_cast<std::int32_t>(sample.Id), false}, {987654, true}, {0, true}};
    for (Case c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.receivable ? " receivable" : " payable"));
        try {
            updater_->Delete(props_, c.id, c.receivable);
            ADD_FAILURE() << "deleted";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), FailureKind::NotFound);
        }
    }
    // Counting every contract afterwards shows that none of the refused calls removed anything,
    // including the sample on its other side.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract"), summary_.Contracts);
}

TEST_F(ContractUpdaterStandInTest, SaveWithIdZeroAddsAContractWithANewUuid) {
    auto header = Header(0, "NEW-1");
    auto schemes = Schemes(2);
    auto entries = Entries(3);
    const std::int32_t id = updater_->Save(props_, header, schemes, entries).ToInt32();
    const std::string where = " WHERE FContractID=" + std::to_string(id);
    EXPECT_EQ(Text("SELECT FContractNo FROM t_RPContract" + where), "NEW-1");
    EXPECT_EQ(Text("SELECT FDate FROM t_RPContract" + where), "2024-03-05");
    // A new contract gets status "0", and its UUID is 36 characters long, which is the length of a
    // hyphenated UUID.
    EXPECT_EQ(Text("SELECT FStatus FROM t_RPContract" + where), "0");
    EXPECT_EQ(Count("SELECT LENGTH(UUID) FROM t_RPContract" + where), 36);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_rpcontractentry" + where), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_rpcontractscheme" + where), 2);
    // Entries(3) and Schemes(2) give three and two lines, and the contract count grows by exactly
    // one.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract"), summary_.Contracts + 1);
}

TEST_F(ContractUpdaterStandInTest, SaveWithAnIdReplacesHeaderAndLinesAndKeepsTheUuid) {
    const auto& sample = summary_.SampleContract;
    const std::string where = " WHERE FContractID=" + std::to_string(sample.Id);
    auto header = Header(static_cast<std::int32_t>(sample.Id), "RENAMED");
    auto schemes = Schemes(0);
    auto entries = Entries(1);
    // Save returns the existing id rather than a new one. The old lines are replaced, not added
    // to: zero schemes and one entry remain, and the UUID is kept.
    EXPECT_EQ(updater_->Save(props_, header, schemes, entries).ToInt32(), sample.Id);
    EXPECT_EQ(Text("SELECT FContractNo FROM t_RPContract" + where), "RENAMED");
    EXPECT_EQ(Text("SELECT UUID FROM t_RPContract" + where), sample.Uuid);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_rpcontractentry" + where), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_rpcontractscheme" + where), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract"), summary_.Contracts);
}

TEST_F(ContractUpdaterStandInTest, AFailingSaveWritesNothing) {
    auto unknown = Header(987654, "X");
    auto schemes = Schemes(1);
    auto entries = Entries(1);
    // A nonzero FContractID that matches no row is an error, not an implicit insert.
    EXPECT_THROW(updater_->Save(props_, unknown, schemes, entries), Error);

    // A bad entry after the header was written rolls the header back.
    auto header = Header(0, "HALF");
    auto bad = Entries(2);
    auto withoutProduct = NewRecord();
    withoutProduct->SetValue("FUnitID", 1);
    bad->Add(withoutProduct);
    // The third entry lacks FProductID and fails after the header and two entries were written, so
    // the whole save has to roll back.
    EXPECT_THROW(updater_->Save(props_, header, schemes, bad), Error);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract WHERE FContractNo IN ('X', 'HALF')"), 0);
    // The entry table still holds only the demo data's entries, so neither failed save left lines
    // behind.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_rpcontractentry"), summary_.ContractEntries);
}

// A routine re-import must not wipe what the ERP keeps up itself.
TEST_F(ContractUpdaterStandInTest, AnUpdateKeepsTheReceivedAmountStatusAndChecker) {
    const auto& sample = summary_.SampleContract;
    const std::string where = " FROM t_RPContract WHERE FContractID=" + std::to_string(sample.Id);
    {
        // Written in an inner block so this connection closes before the save runs.
        sqlite::Database db = sqlite::Database::Open(path_.string(), sqlite::OpenMode::ReadWrite);
        db.Exec("UPDATE t_RPContract SET FReceiveAmountFor=500.25, FStatus=1, FXItemID=20 WHERE FContractID=" +
                std::to_string(sample.Id));
    }
    auto header = Header(static_cast<std::int32_t>(sample.Id), "KEPT");
    auto schemes = Schemes(1);
    auto entries = Entries(1);
    updater_->Save(props_, header, schemes, entries);
    // These columns were changed outside the updater and must survive a save whose header says
    // FReceiveAmountFor is 0.
    EXPECT_EQ(Text("SELECT FReceiveAmountFor" + where), "500.25");
    EXPECT_EQ(Text("SELECT FStatus" + where), "1");
    EXPECT_EQ(Text("SELECT FXItemID" + where), "20");
    EXPECT_EQ(Text("SELECT UUID" + where), sample.Uuid);

    auto added = Header(0, "NEW-RECEIVED");
    const std::int32_t id = updater_->Save(props_, added, schemes, entries).ToInt32();
    // A new contract stores the received amount from its header, here 0.
    EXPECT_EQ(Text("SELECT FReceiveAmountFor FROM t_RPContract WHERE FContractID=" + std::to_string(id)), "0");
}

// Amounts are stored as the ERP's DECIMAL(28,10) columns hold them.
TEST_F(ContractUpdaterStandInTest, AmountsAreRoundedToTenPlacesAndRefusedFromTenToTheEighteen) {
    auto schemes = Schemes(0);
    auto entries = Entries(1);
    auto line = (*entries)[0].AsRecord();
    // 1/3 is cut to ten places and becomes 0.3333333333. 2.123456789049 rounds to 2.1234567890,
    // which is stored without its trailing zero. -0.00000000005 is exactly half of the tenth
    // place, and the expected "-1.0e-10" shows it rounded away from zero.
    line->SetValue("FPriceFor", 1.0 / 3);
    line->SetValue("FTaxPriceFor", "2.123456789049");
    line->SetValue("FAmountFor", -0.00000000005);
    auto header = Header(0, "ROUNDED");
    header->SetValue("FExchangeRate", "6.5");
    const std::int32_t id = updater_->Save(props_, header, schemes, entries).ToInt32();
    const std::string where = " FROM t_rpcontractentry WHERE FContractID=" + std::to_string(id);
    EXPECT_EQ(Text("SELECT FPriceFor" + where), "0.3333333333");
    EXPECT_EQ(Text("SELECT FTaxPriceFor" + where), "2.123456789");
    EXPECT_EQ(Text("SELECT FAmountFor" + where), "-1.0e-10");
    // The header total times the exchange rate: 210.6 × 6.5 = 1368.9.
    EXPECT_EQ(Text("SELECT FTotalAmount FROM t_RPContract WHERE FContractID=" + std::to_string(id)), "1368.9");

    const struct {
        Variant value;
        std::int32_t number;
        const char* description;
    } refused[] = {
        {Variant(1e28), erp::kDataOverflow,
         "Arithmetic overflow error converting to data type numeric(28,10) (FAmountFor 1e+28)"},
        {Variant("-1000000000000000000"), erp::kDataOverflow,
         "Arithmetic overflow error converting to data type numeric(28,10) (FAmountFor -1000000000000000000)"},
        {Variant("abc"), erp::kConversionFailed, "Error converting data type nvarchar to numeric (FAmountFor 'abc')"},
    };
    // Every iteration reuses the same entries list and the same line, so only FAmountFor changes
    // between cases.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.description);
        line->SetValue("FAmountFor", c.value);
        auto again = Header(0, "REFUSED");
        try {
            updater_->Save(props_, again, schemes, entries);
            ADD_FAILURE() << "saved";
        } catch (const Error& error) {
            // The whole error record is compared: number, source and a description that names the
            // field and its value.
            EXPECT_EQ(error.record(), (ErrorRecord{c.number, "tessaCustomer.RPContractUpdate", c.description}));
            EXPECT_EQ(error.kind(), FailureKind::Input);
        }
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract WHERE FContractNo='REFUSED'"), 0);
}

TEST_F(ContractUpdaterStandInTest, ANewContractNeverTakesANumberThatIsSaved) {
    auto schemes = Schemes(1);
    auto entries = Entries(1);
    auto first = Header(0, "TWIN-1");
    const std::int32_t id = updater_->Save(props_, first, schemes, entries).ToInt32();

    // The same number in another letter case, as SQL Server compares it.
    auto twin = Header(0, "twin-1");
    try {
        updater_->Save(props_, twin, schemes, entries);
        ADD_FAILURE() << "the twin was saved";
    } catch (const Error& error) {
        EXPECT_EQ(error.record().Number, kIntegrityViolation);
        EXPECT_EQ(error.record().Source, "tessaCustomer.RPContractUpdate");
        // The description must name the FContractID of the contract that already holds the number.
        EXPECT_NE(error.record().Description.find("FContractID " + std::to_string(id)), std::string::npos)
            << error.record().Description;
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract WHERE FContractNo='TWIN-1'"), 1);

    // Another side, another system type, or no number at all is another contract.
    auto payable = Header(0, "TWIN-1");
    payable->SetValue("FRP", 0);
    auto otherSystem = Header(0, "TWIN-1");
    otherSystem->SetValue("FSystemType", 2);
    auto unnumbered = Header(0, "");
    auto unnumberedToo = Header(0, "");
    // A number is unique only within one side and one system type. An empty number never clashes,
    // even twice.
    for (auto* header : {&payable, &otherSystem, &unnumbered, &unnumberedToo})
        EXPECT_NO_THROW(updater_->Save(props_, *header, schemes, entries));
    // Five new contracts: TWIN-1, plus the payable one, the other-system one and the two
    // unnumbered ones.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract"), summary_.Contracts + 5);
}

// The thread's connection keeps its statements between saves; they belong
// to the file they were prepared on, and go when the file is replaced or the
// connection closed.
TEST_F(ContractUpdaterStandInTest, KeptStatementsWriteToTheFileThatIsThereNow) {
    auto schemes = Schemes(1);
    auto entries = Entries(2);
    auto first = Header(0, "KEPT-1");
    updater_->Save(props_, first, schemes, entries);

    // A new database in the file's place: the save lands in it.
    const erp::DemoSummary replaced = erp::CreateDemoDatabase(path_, 1, 2, true);
    auto second = Header(0, "KEPT-2");
    EXPECT_NO_THROW(updater_->Save(props_, second, schemes, entries));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract WHERE FContractNo='KEPT-2'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract WHERE FContractNo='KEPT-1'"), 0);
    // Only KEPT-2's two entries are added to the rebuilt database's entries, so no line went to
    // the old file.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_rpcontractentry"), replaced.ContractEntries + 2);

    // Closed connections take their statements with them.
    erp::CloseErpDatabases();
    auto third = Header(0, "KEPT-3");
    std::int32_t id = updater_->Save(props_, third, schemes, entries).ToInt32();
    bool receivable = true;
    EXPECT_NO_THROW(updater_->Delete(props_, id, receivable));
    // KEPT-3 was saved and then deleted, so KEPT-2 is the only KEPT contract left.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract WHERE FContractNo LIKE 'KEPT-%'"), 1);
}

// A save that fails part way through a kept statement, refused by the
// stand-in with rows still to read or by the database inside a step, leaves
// the statement ready for the next save, and no read of the database open
// on the kept connection (it would hold back every checkpoint).
TEST_F(ContractUpdaterStandInTest, AFailedSaveLeavesTheKeptStatementsReady) {
    auto schemes = Schemes(1);
    auto entries = Entries(1);
    auto first = Header(0, "READY-1");
    updater_->Save(props_, first, schemes, entries);
    auto twin = Header(0, "READY-1");
    auto badDate = Header(0, "READY-X");
    // Month 13 and February 30 are invalid dates. The bad scheme date sits on the second scheme,
    // so it fails only after the header and the first scheme were written.
    badDate->SetValue("FDate", "2024-13-45");
    auto badSchemeDate = Schemes(2);
    (*badSchemeDate)[1].AsRecord()->SetValue("FReceiveDate", "2024-02-30");
    // One save fails on the duplicate number READY-1 and one on the header date.
    for (auto* header : {&twin, &badDate}) EXPECT_THROW(updater_->Save(props_, *header, schemes, entries), Error);
    auto lateFailure = Header(0, "READY-Y");
    EXPECT_THROW(updater_->Save(props_, lateFailure, badSchemeDate, entries), Error);

    {
        sqlite::Database other = sqlite::Database::Open(path_.string(), sqlite::OpenMode::ReadWrite);
        sqlite::Statement checkpoint(other, "PRAGMA wal_checkpoint(TRUNCATE)");
        ASSERT_TRUE(checkpoint.Step());
        EXPECT_EQ(checkpoint.ColumnInt64(0), 0) << "a reader held the checkpoint back";
    }
    auto twoSchemes = Schemes(2);
    for (const char* number : {"READY-2", "READY-3"}) {
        auto next = Header(0, number);
        // Both saves use two schemes each, so the statements that failed earlier must run cleanly
        // again.
        EXPECT_NO_THROW(updater_->Save(props_, next, twoSchemes, entries)) << number;
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract WHERE FContractNo LIKE 'READY-%'"), 3);
    // Schemes add up to 5: one for READY-1 and two each for READY-2 and READY-3. The failed saves
    // left none.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_rpcontractscheme WHERE FContractID IN"
                    " (SELECT FContractID FROM t_RPContract WHERE FContractNo LIKE 'READY-%')"),
              5);
}

}  // namespace
}  // namespace ovardx::testing
