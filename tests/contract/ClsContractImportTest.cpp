/*
 * Tests clsContract::Import and ValidateImport against a demo database. The fixture registers
 * FakeContractUpdater under kContractUpdaterProgId, so each Save the import makes is logged in a
 * shared UpdaterLog and can be made to raise. Some tests register the ERP contract updater, or a
 * racing one, instead, to write real rows. Helpers build a Contract document from references read
 * out of the database. The tests cover how contracts and references are found, the exact
 * statements run, what header, entries and schemes reach Save, and failures, trial runs and a
 * round trip.
 */
#include "ovardx/clsContract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "erp/ContractUpdaterStandIn.h"
#include "ovardx/BusinessComponents.h"
#include "ovardx/CallControl.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/Error.h"
#include "ovardx/MessageHook.h"
#include "ovardx/TrialRun.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/contract/ContractTestSupport.h"
#include "tests/support/RecordingConnection.h"

namespace ovardx::testing {
namespace {

// What "Save" was handed, call by call.
struct SavedContract {
    // Keeps the pointers Save received, so the tests can read the header and lists after the
    // import has ended.
    std::shared_ptr<ValueDictionary> header;
    std::shared_ptr<ValueVector> schemes, entries;
};

struct UpdaterLog {
    std::vector<SavedContract> saves;
    // -1 matches no call, so by default every Save succeeds.
    int failAtSave = -1;  // 0-based "Save" call that raises
};

// Logs each Save instead of writing, and raises on the call that failAtSave names.
class FakeContractUpdater final : public ContractUpdater {
public:
    explicit FakeContractUpdater(std::shared_ptr<UpdaterLog> log) : log_(std::move(log)) {}
    Variant Save(std::string&, std::shared_ptr<ValueDictionary>& header, std::shared_ptr<ValueVector>& schemes,
                 std::shared_ptr<ValueVector>& entries) override {
        // Checked before the push. With failAtSave 1, the first Save is logged and the second
        // raises with nothing added.
        if (static_cast<int>(log_->saves.size()) == log_->failAtSave)
            Raise(-2147467259, "tessaCustomer.RPContractUpdate", "客户不能为空");
        log_->saves.push_back({header, schemes, entries});
        // Returns 7000 plus the number of saves so far, e.g. 7001 for the first.
        return 7000 + static_cast<int>(log_->saves.size());
    }
    void Delete(std::string&, std::int32_t&, bool&) override {}

private:
    std::shared_ptr<UpdaterLog> log_;
};

class ClsContractImportTest : public ContractDatabaseTest {
protected:
    // Reads the four references every record uses, after the base fixture has set up the database.
    // They are the first customer, currency 1, the lowest-id item of class 4, and unit 2.
    void SetUp() override {
        ContractDatabaseTest::SetUp();
        customer_ = Row("SELECT FNumber, FName, UUID, FItemID FROM t_item WHERE FItemID=" +
                        std::to_string(summary_.FirstCustomer.Id));
        currency_ = Row("SELECT FNumber, FName, UUID, FCurrencyID FROM t_Currency WHERE FCurrencyID=1");
        product_ = Row("SELECT FNumber, FName, UUID, FItemID FROM t_item WHERE FItemClassID=4 ORDER BY FItemID LIMIT 1");
        unit_ = Row("SELECT FNumber, FName, UUID, FMeasureUnitID FROM t_measureunit WHERE FMeasureUnitID=2");
    }

    // Number, name, UUID and id of a row.
    std::vector<std::string> Row(const std::string& sql) const {
        // Opens a read-only connection per call, so it sees rows written by earlier imports and by
        // RunSql.
        sqlite::Database db = sqlite::Database::Open(path_.string(), sqlite::OpenMode::ReadOnly);
        sqlite::Statement statement(db, sql);
        EXPECT_TRUE(statement.Step()) << sql;
        std::vector<std::string> row;
        // Column order matters: the callers use [0] as number, [1] as name, [2] as UUID and [3] as
        // id.
        for (int column = 0; column < 4; ++column) row.push_back(statement.ColumnText(column));
        return row;
    }

    // Writes Number, Name and UUID for the lookup. An empty UUID is still written, as an empty
    // element.
    static std::string Reference(const char* element, const std::vector<std::string>& row) {
        return std::string("<") + element + "><Number>" + row[0] + "</Number><Name>" + row[1] + "</Name><UUID>" +
               row[2] + "</UUID></" + element + ">";
    }

    // One contract record; body and plan are the inner elements of Body and Plan.
    std::string Record(const std::string& number, const std::string& uuid, const std::string& body = {},
                       const std::string& plan = {}) const {
        // Always receivable (FRP 1), with a fixed name, date, customer and currency. The record's
        // own UUID element is left out, not written blank, when uuid is empty.
        std::string xml = "<Record><FRP>1</FRP><ContractNo>" + number + "</ContractNo>";
        if (!uuid.empty()) xml += "<UUID>" + uuid + "</UUID>";
        xml += "<ContractName>Pumps</ContractName><Date>2024-03-05</Date>" + Reference("Customer", customer_) +
               Reference("Currency", currency_);
        if (!body.empty()) xml += "<Body>" + body + "</Body>";
        if (!plan.empty()) xml += "<Plan>" + plan + "</Plan>";
        return xml + "</Record>";
    }

    // Each entry names the product and unit read in SetUp; amounts holds the remaining elements as
    // written.
    std::string Entry(const std::string& amounts) const {
        return "<Entry>" + Reference("Item", product_) + Reference("MeasureUnit", unit_) + amounts + "</Entry>";
    }

    static std::string Document(const std::string& records) {
        // Declares the xsi namespace so that entries can use xsi:nil.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Contract xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
               records + "</Contract>";
    }

    // systemType defaults to 1 here. SystemTypeDefaultsToOneAndMustBeANumber calls Import without
    // it to check the method's own default.
    bool Import(clsContract& contract, const std::string& xml, std::string& error,
                const Variant& systemType = Variant(1)) {
        std::string props = Props();
        return contract.Import(props, xml, error, systemType);
    }

    // Declared before updater_ because members are initialised in declaration order, and
    // updater_'s factory captures this pointer.
    std::shared_ptr<UpdaterLog> updates_ = std::make_shared<UpdaterLog>();
    // Each updater the registered factory makes writes into the same updates_ log.
    ScopedComponent updater_{kContractUpdaterProgId, std::function<std::shared_ptr<ContractUpdater>()>(
                                                         [log = updates_] { return std::make_shared<FakeContractUpdater>(log); })};
    std::vector<std::string> customer_, currency_, product_, unit_;
};

TEST_F(ClsContractImportTest, FindsExistingContractsByUuidOrNumberAsTheSettingsSay) {
    const auto& sample = summary_.SampleContract;
    const std::string id = std::to_string(sample.Id);
    // checkByUuid and addNewOnly set the options, and number and uuid go into the record. saves is
    // how many Save calls follow, and savedId is the FContractID of the first, where "0" means a
    // new contract.
    struct Case {
        bool checkByUuid, addNewOnly;
        std::string number, uuid;
        int saves;
        std::string savedId;  // FContractID handed to "Save"
    } cases[] = {
        // Found by number.
        {false, false, sample.Number, "", 1, id},
        {false, true, sample.Number, "", 0, ""},
        {true, false, sample.Number, "", 1, id},
        {true, true, sample.Number, "", 0, ""},
        // Found by UUID (blanks trimmed) only when CheckByUUID is set.
        {false, false, "HT-NEW", "  " + sample.Uuid + " ", 1, "0"},
        {false, true, "HT-NEW", sample.Uuid, 1, "0"},
        {true, false, "HT-NEW", "  " + sample.Uuid + " ", 1, id},
        {true, true, "HT-NEW", sample.Uuid, 0, ""},
        // An unknown UUID falls back to the number; an empty number finds nothing.
        {true, false, sample.Number, "{nothing}", 1, id},
        {true, true, "", "{nothing}", 1, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.checkByUuid ? "CheckByUUID " : "") + (c.addNewOnly ? "AddNewOnly " : "") +
                     c.number + " " + c.uuid);
        // The log is shared by every case, so it is cleared each time.
        updates_->saves.clear();
        clsContract contract;
        contract.CheckByUUID(c.checkByUuid);
        contract.AddNewOnly(c.addNewOnly);
        std::vector<std::pair<int, int>> progress;
        contract.OnProgress([&progress](std::int32_t cur, std::int32_t total) { progress.emplace_back(cur, total); });
        // Seeded with text so the test shows that a successful import clears strError.
        std::string error = "stale";
        ASSERT_TRUE(Import(contract, Document(Record(c.number, c.uuid)), error)) << error;
        EXPECT_EQ(error, "");
        ASSERT_EQ(static_cast<int>(updates_->saves.size()), c.saves);
        if (c.saves) {
            EXPECT_EQ(updates_->saves[0].header->GetValue("FContractID").ToText(), c.savedId);
        }
        // One record gives exactly one progress event, 1 of 1, even when AddNewOnly skips it
        // without a Save.
        EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}}));
    }
}

TEST_F(ClsContractImportTest, HeaderEntriesAndSchemesCarryResolvedIdsAndComputedAmounts) {
    // Rates are in hundredths of a percent: 1000 is a 10% discount and 1700 a 17% tax rate, as the
    // FBusinessDiscountRate and FTaxRate checks below show.
    const std::string body =
        // No PriceFor: 117 / (1 + 17 / 100) = 100; no AmountFor: 100 * 2 * (1 - 10 / 100) = 180.
        Entry("<DiscountRate>1000</DiscountRate><Quantity>2</Quantity><TaxPriceFor>117</TaxPriceFor>"
              "<TaxRate>1700</TaxRate>") +
        // Every amount given: taken as it stands.
        Entry("<Quantity>3</Quantity><PriceFor>10</PriceFor><TaxRate>600</TaxRate><BusinessDiscountFor>1"
              "</BusinessDiscountFor><AmountFor>29</AmountFor><TaxFor>1.74</TaxFor><AmountIncludeTaxFor>30.74"
              "</AmountIncludeTaxFor><Explanation>given</Explanation>") +
        // A null tax rate leaves the amounts computed from it null.
        Entry("<Quantity>1</Quantity><PriceFor>5</PriceFor><TaxRate xsi:nil=\"true\"/>");
    // The plan date carries a time of day.
    const std::string plan = "<Scheme><Date>2024-04-01T09:30:00</Date><AmountFor>100</AmountFor></Scheme>";
    clsContract contract;
    std::string error;
    // A SystemType given as the text "3" reaches the header as 3.
    ASSERT_TRUE(Import(contract, Document(Record("HT-NEW", "", body, plan)), error, Variant("3"))) << error;
    ASSERT_EQ(updates_->saves.size(), 1u);
    const SavedContract& saved = updates_->saves[0];

    std::vector<std::string> keys;
    for (const auto& [key, value] : *saved.header) keys.push_back(key);
    // The header has a fixed set of fifteen keys in a fixed order, ending with FContractID and
    // FSystemType.
    EXPECT_EQ(keys, (std::vector<std::string>{"FRP", "FContractTypeID", "FContractNo", "FContractName", "FCustomer",
                                              "FCurrencyID", "FExchangeRate", "FTotalAmountFor", "FReceiveAmountFor",
                                              "FExplanation", "FDate", "FText", "FCashDiscount", "FContractID",
                                              "FSystemType"}));
    // A receivable record gets contract type 1; the payable test below shows 2.
    EXPECT_EQ(saved.header->GetValue("FContractTypeID").ToText(), "1");
    EXPECT_EQ(saved.header->GetValue("FCustomer").ToText(), customer_[3]);
    EXPECT_EQ(saved.header->GetValue("FCurrencyID").ToText(), currency_[3]);
    EXPECT_EQ(saved.header->GetValue("FExchangeRate").ToText(), "1");
    // Stays 0 even though the entries carry amounts.
    EXPECT_EQ(saved.header->GetValue("FTotalAmountFor").ToText(), "0");
    EXPECT_EQ(saved.header->GetValue("FDate").ToText(), "2024-03-05");
    EXPECT_EQ(saved.header->GetValue("FContractID").ToText(), "0");
    EXPECT_EQ(saved.header->GetValue("FSystemType").ToText(), "3");

    ASSERT_EQ(saved.entries->Count(), 3);
    const auto computed = (*saved.entries)[0].AsRecord();
    EXPECT_EQ(computed->GetValue("FProductID").ToText(), product_[3]);
    EXPECT_EQ(computed->GetValue("FUnitID").ToText(), unit_[3]);
    EXPECT_DOUBLE_EQ(computed->GetValue("FTaxRate").ToDouble(), 17);
    EXPECT_DOUBLE_EQ(computed->GetValue("FBusinessDiscountRate").ToDouble(), 10);
    EXPECT_DOUBLE_EQ(computed->GetValue("FPriceFor").ToDouble(), 100);
    EXPECT_DOUBLE_EQ(computed->GetValue("FAmountFor").ToDouble(), 180);
    // Tax on the computed amount is 180 * 17 / 100 = 30.6, so the amount with tax is 180 + 30.6 =
    // 210.6. The discount is 100 * 2 * 10 / 100 = 20.
    EXPECT_DOUBLE_EQ(computed->GetValue("FTaxFor").ToDouble(), 30.6);
    EXPECT_DOUBLE_EQ(computed->GetValue("FAmountIncludeTaxFor").ToDouble(), 210.6);
    EXPECT_DOUBLE_EQ(computed->GetValue("FBusinessDiscountFor").ToDouble(), 20);
    // A missing Explanation becomes an empty string.
    EXPECT_EQ(computed->GetValue("FExplanation").ToText(), "");

    // Given amounts are kept as written: here 3 * 10 - 1 = 29 and 6% of 29 = 1.74. TaxPriceFor,
    // which is not given, comes out as 0.
    const auto given = (*saved.entries)[1].AsRecord();
    for (const auto& [key, text] : std::map<std::string, std::string>{{"FPriceFor", "10"},
                                                                      {"FAmountFor", "29"},
                                                                      {"FTaxFor", "1.74"},
                                                                      {"FAmountIncludeTaxFor", "30.74"},
                                                                      {"FBusinessDiscountFor", "1"},
                                                                      {"FTaxPriceFor", "0"},
                                                                      {"FExplanation", "given"}})
        EXPECT_EQ(given->GetValue(key).ToText(), text) << key;

    const auto untaxed = (*saved.entries)[2].AsRecord();
    // The amount still comes from price times quantity (5 * 1), but with a null rate the tax and
    // the amount with tax stay null.
    EXPECT_TRUE(untaxed->GetValue("FTaxRate").IsNull());
    EXPECT_DOUBLE_EQ(untaxed->GetValue("FAmountFor").ToDouble(), 5);
    EXPECT_TRUE(untaxed->GetValue("FTaxFor").IsNull());
    EXPECT_TRUE(untaxed->GetValue("FAmountIncludeTaxFor").IsNull());

    ASSERT_EQ(saved.schemes->Count(), 1);
    const auto scheme = (*saved.schemes)[0].AsRecord();
    // The scheme keeps the day of its date and drops the time. It takes the header's currency and
    // exchange rate.
    EXPECT_EQ(scheme->GetValue("FReceiveDate").ToText(), "2024-04-01");
    EXPECT_EQ(scheme->GetValue("FAmountFor").ToText(), "100");
    EXPECT_EQ(scheme->GetValue("FCurrencyID").ToText(), currency_[3]);
    EXPECT_EQ(scheme->GetValue("FExchangeRate").ToText(), "1");
}

TEST_F(ClsContractImportTest, ReferencesResolveByUuidFirstOnlyWithCheckByUuid) {
    // The customer's UUID with another customer's number and name.
    const auto other = Row("SELECT FNumber, FName, UUID, FItemID FROM t_item WHERE FItemClassID=1 AND FItemID<>" +
                           customer_[3] + " LIMIT 1");
    // Pairs another customer's number and name with the first customer's UUID and id, so the saved
    // id shows which lookup decided.
    customer_ = {other[0], other[1], customer_[2], customer_[3]};
    struct Case {
        bool checkByUuid;
        std::string expected;
        bool runsUuidStatement;
    } cases[] = {{true, customer_[3], true}, {false, other[3], false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkByUuid);
        updates_->saves.clear();
        RecordingScope recording;
        clsContract contract;
        contract.CheckByUUID(c.checkByUuid);
        std::string error;
        ASSERT_TRUE(Import(contract, Document(Record("HT-NEW", "")), error)) << error;
        ASSERT_EQ(updates_->saves.size(), 1u);
        EXPECT_EQ(updates_->saves[0].header->GetValue("FCustomer").ToText(), c.expected);
        // Matched against the logged text exactly, double space included.
        const std::string uuidStatement = "SELECT FItemID FROM t_Item  WHERE FItemClassID=1 and UUID='" +
                                          customer_[2] + "'";
        const auto& statements = recording.Statements();
        EXPECT_EQ(std::find(statements.begin(), statements.end(), uuidStatement) != statements.end(),
                  c.runsUuidStatement);
        // With CheckByUUID the currency is looked up by UUID alone; without it, by number and
        // name.
        const std::string currencyStatement =
            "SELECT FCurrencyID as FItemID FROM t_Currency  WHERE 1=1  and " +
            (c.checkByUuid ? "UUID='" + currency_[2] + "'"
                           : "FNumber='" + currency_[0] + "' AND FName='" + currency_[1] + "'");
        EXPECT_NE(std::find(statements.begin(), statements.end(), currencyStatement), statements.end());
    }

    // Neither number nor name alone is enough, and a miss passes 0 on.
    customer_ = {other[0], "No such name", "", ""};
    updates_->saves.clear();
    clsContract contract;
    contract.CheckByUUID(true);
    std::string error;
    ASSERT_TRUE(Import(contract, Document(Record("HT-NEW", "")), error)) << error;
    // An unresolved customer is passed on as 0. at(0) fails cleanly if no Save happened.
    EXPECT_EQ(updates_->saves.at(0).header->GetValue("FCustomer").ToText(), "0");
}

// The export writes <UUID/> for a document without one; with CheckByUUID
// such a blank UUID must not select the rows whose UUID is empty.
TEST_F(ClsContractImportTest, ABlankUuidSelectsNothing) {
    const auto& sample = summary_.SampleContract;
    // Gives the sample contract and another customer an empty UUID, so any lookup on UUID='' would
    // find them.
    RunSql("UPDATE t_RPContract SET UUID='' WHERE FContractID=" + std::to_string(sample.Id));
    const auto blank = Row("SELECT FNumber, FName, UUID, FItemID FROM t_item WHERE FItemClassID=1 AND FItemID<>" +
                           customer_[3] + " LIMIT 1");
    RunSql("UPDATE t_item SET UUID='' WHERE FItemID=" + blank[3]);
    customer_[2] = "";
    RecordingScope recording;
    clsContract contract;
    contract.CheckByUUID(true);
    std::string error;
    // A UUID of blanks is trimmed to empty and treated as no UUID. The contract is new (id 0), and
    // the customer is found by number and name.
    ASSERT_TRUE(Import(contract, Document(Record("HT-NEW", "  ")), error)) << error;
    ASSERT_EQ(updates_->saves.size(), 1u);
    EXPECT_EQ(updates_->saves[0].header->GetValue("FContractID").ToText(), "0");
    EXPECT_EQ(updates_->saves[0].header->GetValue("FCustomer").ToText(), customer_[3]);
    // No statement may compare UUID with an empty or all-blank string.
    for (const std::string& statement : recording.Statements()) {
        EXPECT_EQ(statement.find("UUID=''"), std::string::npos) << statement;
        EXPECT_EQ(statement.find("UUID='  '"), std::string::npos) << statement;
    }

    // A UUID that matches nothing leaves number and name to decide.
    customer_[2] = "{no-such-uuid}";
    updates_->saves.clear();
    // Imports again with the same object, still set to CheckByUUID.
    ASSERT_TRUE(Import(contract, Document(Record("HT-NEW", "")), error)) << error;
    EXPECT_EQ(updates_->saves.at(0).header->GetValue("FCustomer").ToText(), customer_[3]);
}

// A payable record (FRP 0) is looked up among payable contracts and saved
// with contract type 2; the thread's messages are processed before each
// Progress.
TEST_F(ClsContractImportTest, PayableRecordsAndTheOrderOfMessagesAndProgress) {
    // The lowest-id payable contract; its id is read separately to compare with what Save gets.
    const std::string payable = Scalar("SELECT FContractNo FROM t_RPContract WHERE FRP=0 ORDER BY FContractID LIMIT 1");
    const std::string payableId =
        Scalar("SELECT FContractID FROM t_RPContract WHERE FRP=0 AND FContractNo='" + payable + "'");
    std::string record = Record(payable, "");
    // Swaps the 12-character "<FRP>1</FRP>" for the payable flag.
    record.replace(record.find("<FRP>1</FRP>"), 12, "<FRP>0</FRP>");
    std::vector<std::string> events;
    // The hook logs each time the import processes the thread's messages. It is cleared right
    // after the import so later code runs without it.
    SetMessageHook([&events] { events.push_back("messages"); });
    clsContract contract;
    contract.OnProgress([&events](std::int32_t cur, std::int32_t total) {
        events.push_back("progress " + std::to_string(cur) + "/" + std::to_string(total));
    });
    std::string error;
    const bool imported = Import(contract, Document(record + Record("HT-NEW", "")), error);
    SetMessageHook({});
    ASSERT_TRUE(imported) << error;
    ASSERT_EQ(updates_->saves.size(), 2u);
    EXPECT_EQ(updates_->saves[0].header->GetValue("FContractID").ToText(), payableId);
    EXPECT_EQ(updates_->saves[0].header->GetValue("FContractTypeID").ToText(), "2");
    EXPECT_EQ(updates_->saves[0].header->GetValue("FRP").ToText(), "0");
    EXPECT_EQ(updates_->saves[1].header->GetValue("FContractTypeID").ToText(), "1");
    // Messages are processed before each progress event, one pair per record.
    EXPECT_EQ(events, (std::vector<std::string>{"messages", "progress 1/2", "messages", "progress 2/2"}));
}

TEST_F(ClsContractImportTest, QuotesInDocumentValuesCannotChangeAStatement) {
    const std::string hostile = "x' OR '1'='1'; DELETE FROM t_item; --";
    // The same quoted text serves as the customer's number, name and UUID, with no id. The record
    // also uses it as the contract number and UUID.
    customer_ = {hostile, hostile, hostile, ""};
    RecordingScope recording;
    clsContract contract;
    contract.CheckByUUID(true);
    std::string error;
    ASSERT_TRUE(Import(contract, Document(Record(hostile, hostile)), error)) << error;
    ASSERT_EQ(updates_->saves.size(), 1u);
    EXPECT_EQ(updates_->saves[0].header->GetValue("FContractID").ToText(), "0");
    EXPECT_EQ(updates_->saves[0].header->GetValue("FCustomer").ToText(), "0");
    // The customer count is unchanged, so the text after the quote never ran as a statement of its
    // own.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_item WHERE FItemClassID=1"), std::to_string(summary_.Customers));
    // Each single quote is doubled, as it must appear inside the SQL literals the lookups build.
    const std::string doubled = "x'' OR ''1''=''1''; DELETE FROM t_item; --";
    const std::vector<std::string> expected = {
        "Select FContractID From t_Rpcontract Where UUID='" + doubled + "'",
        "Select FContractID from t_Rpcontract  Where FRP=1 AND FContractNo='" + doubled + "'",
        "SELECT FItemID FROM t_Item  WHERE FItemClassID=1 and UUID='" + doubled + "'",
        "SELECT FItemID FROM t_Item  WHERE FItemClassID=1 and FNumber='" + doubled + "' AND FName='" + doubled + "'",
    };
    const auto& statements = recording.Statements();
    for (const std::string& statement : expected)
        EXPECT_NE(std::find(statements.begin(), statements.end(), statement), statements.end()) << statement;
}

TEST_F(ClsContractImportTest, TheFirstFailingRecordEndsTheImport) {
    // The index is 0-based: the second Save raises, after the first has been logged.
    updates_->failAtSave = 1;
    clsContract contract;
    std::vector<std::pair<int, int>> progress;
    contract.OnProgress([&progress](std::int32_t cur, std::int32_t total) { progress.emplace_back(cur, total); });
    std::string error;
    EXPECT_FALSE(Import(contract, Document(Record("A-1", "") + Record("A-2", "") + Record("A-3", "")), error));
    EXPECT_EQ(updates_->saves.size(), 1u);
    // Only the first record reported progress; the third is never reached.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}}));
    // The raised number, source and description are joined with CRLF into strError, each behind
    // its fixed label.
    EXPECT_EQ(error, "错误号:-2147467259\r\n错误源:tessaCustomer.RPContractUpdate\r\n错误描述:客户不能为空");
}

TEST_F(ClsContractImportTest, AFailingContractLookupIsAnErrorNotANewContract) {
    // Statement 5 is the first after the gate: the lookup by UUID, then the
    // one by number.
    for (std::size_t failing : {5u, 6u}) {
        SCOPED_TRACE(failing);
        updates_->saves.clear();
        RecordingScope recording;
        // failAt makes the recording connection fail its fifth or sixth statement. Either lookup
        // failing must end the import with no Save, instead of treating the contract as new.
        recording.Log().failAt = failing;
        clsContract contract;
        contract.CheckByUUID(true);
        std::string error;
        EXPECT_FALSE(Import(contract, Document(Record(summary_.SampleContract.Number, "{nothing}")), error));
        EXPECT_TRUE(updates_->saves.empty());
        // The text starts with the failure's number line; -2147217871 is 0x80040E31 read as signed
        // 32-bit.
        EXPECT_EQ(error.rfind("错误号:-2147217871\r\n", 0), 0u) << error;
        // The connection is closed at least once even though the call failed.
        EXPECT_GE(recording.Log().closeCalls, 1);
    }
}

TEST_F(ClsContractImportTest, DocumentsThatDoNotReadSaveNothing) {
    const std::string valid = Record("HT-NEW", "");
    // Four documents the reader must refuse: one cut short at 200 characters, one under another
    // root, one with an element the schema lacks, and one with a DOCTYPE declaring an external
    // entity.
    struct Case {
        const char* what;
        std::string xml;
    } cases[] = {
        {"malformed", Document(valid).substr(0, 200)},
        {"another root", "<ArApPlan>" + valid + "</ArApPlan>"},
        {"unknown element", Document("<Record><FRP>1</FRP><Remark/></Record>")},
        {"entity", "<!DOCTYPE Contract [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + Document(valid)},
    };
    // Each is refused before any record is handled: false with a message, no Save and no progress
    // event.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clsContract contract;
        int events = 0;
        contract.OnProgress([&events](std::int32_t, std::int32_t) { ++events; });
        std::string error;
        EXPECT_FALSE(Import(contract, c.xml, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(updates_->saves.empty());
        EXPECT_EQ(events, 0);
    }

    clsContract contract;
    int events = 0;
    contract.OnProgress([&events](std::int32_t, std::int32_t) { ++events; });
    std::string error;
    // A Contract with no records succeeds with no progress event.
    EXPECT_TRUE(Import(contract, Document(""), error)) << error;
    EXPECT_EQ(events, 0);
}

TEST_F(ClsContractImportTest, SystemTypeDefaultsToOneAndMustBeANumber) {
    clsContract contract;
    std::string props = Props(), error;
    // Called without the systemType argument, so the method's own default applies.
    ASSERT_TRUE(contract.Import(props, Document(Record("HT-NEW", "")), error)) << error;
    EXPECT_EQ(updates_->saves.at(0).header->GetValue("FSystemType").ToText(), "1");

    // A system type that is not a number fails with error number 13 and adds no Save.
    EXPECT_FALSE(Import(contract, Document(Record("HT-NEW", "")), error, Variant("abc")));
    EXPECT_EQ(error.rfind("错误号:13\r\n", 0), 0u) << error;
    EXPECT_EQ(updates_->saves.size(), 1u);

    // A user without the right is refused with the fixed message, compared as it stands.
    std::string refusedProps = Props(erp::kPlainUserId);
    EXPECT_FALSE(contract.Import(refusedProps, Document(Record("HT-NEW", "")), error));
    EXPECT_EQ(error, "当前连接用户没有授权通过 WebServices 进行数据处理!");
}

// Another import saves the same new contract between this import's lookup
// and its "Save": the ERP component refuses the twin, and this import then
// skips or updates the contract its rival saved, as its settings say.
TEST_F(ClsContractImportTest, AContractSavedByARivalImportMeanwhileIsSkippedOrUpdated) {
    // Before saving a new contract (FContractID 0), first saves a copy under another name with no
    // schemes or entries. The real save then meets a contract that already has the same number.
    class RacingUpdater final : public ContractUpdater {
    public:
        Variant Save(std::string& props, std::shared_ptr<ValueDictionary>& header,
                     std::shared_ptr<ValueVector>& schemes, std::shared_ptr<ValueVector>& entries) override {
            if (header->GetValue("FContractID").ToInt32() == 0) {
                auto rival = NewRecord();
                for (const auto& [key, value] : *header) rival->SetValue(key, value);
                rival->SetValue("FContractName", "saved by the rival");
                auto none = NewList();
                erp::ContractUpdaterStandIn().Save(props, rival, none, none);
            }
            return erp::ContractUpdaterStandIn().Save(props, header, schemes, entries);
        }
        void Delete(std::string&, std::int32_t&, bool&) override {}
    };
    // Registered under the same ProgId as the fixture's fake, so the import creates this updater
    // and writes real rows.
    const ScopedComponent racing(kContractUpdaterProgId, std::function<std::shared_ptr<ContractUpdater>()>([] {
                                     return std::make_shared<RacingUpdater>();
                                 }));
    for (const bool addNewOnly : {true, false}) {
        SCOPED_TRACE(addNewOnly ? "add new only" : "update");
        const std::string number = addNewOnly ? "HT-RACE-1" : "HT-RACE-2";
        clsContract contract;
        contract.AddNewOnly(addNewOnly);
        std::string error;
        ASSERT_TRUE(Import(contract, Document(Record(number, "", Entry("<Quantity>2</Quantity><PriceFor>5</PriceFor>"
                                                                       "<TaxRate>0</TaxRate>"))),
                           error))
            << error;
        const std::string where = " FROM t_RPContract WHERE FContractNo='" + number + "'";
        EXPECT_EQ(Scalar("SELECT COUNT(*)" + where), "1");
        // AddNewOnly keeps the rival's row, with its name and no entries. Otherwise the import
        // updates that row with its own name and its one entry.
        EXPECT_EQ(Scalar("SELECT FContractName" + where), addNewOnly ? "saved by the rival" : "Pumps");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_rpcontractentry WHERE FContractID=(SELECT FContractID" + where + ")"),
                  addNewOnly ? "0" : "1");
    }
}

// Every contract of one demo database exported, imported into a second one
// whose contracts were removed, and exported again gives the same document,
// but for what the import does not carry: contract UUIDs (new ones),
// contract type, status and checker; a missing explanation or content comes
// back empty, and plan dates keep their day but not their time of day.
TEST_F(ClsContractImportTest, RoundTripThroughASecondDatabase) {
    // The ERP updater writes real rows, which the second export reads back.
    const ScopedComponent standIn(kContractUpdaterProgId, std::function<std::shared_ptr<ContractUpdater>()>([] {
                                      return std::make_shared<erp::ContractUpdaterStandIn>();
                                  }));
    TemporaryFolder otherFolder;
    const auto otherPath = otherFolder.Path() / "other.db";
    erp::CreateDemoDatabase(otherPath);
    {
        sqlite::Database other = sqlite::Database::Open(otherPath.string(), sqlite::OpenMode::ReadWrite);
        // The second database starts with no contracts, so every imported contract is new there.
        other.Exec("DELETE FROM t_RPContract");
    }
    std::string props = Props(), otherProps = PropsFor(otherPath, erp::kAdministratorUserId);

    auto exportAll = [](std::string& properties) {
        clsContract contract;
        std::string xml, timeStamp, maxTimeStamp, error;
        // Page 1 with page size 0; the count check below expects every exportable contract in the
        // one document.
        EXPECT_TRUE(contract.Export(properties, xml, 1, 0, timeStamp, maxTimeStamp, error)) << error;
        return xml;
    };
    auto comparable = [](const std::string& xml) {
        std::function<std::shared_ptr<ValueDictionary>(const ValueDictionary&)> normalize =
            [&normalize](const ValueDictionary& record) {
                auto kept = NewRecord();
                for (const auto& [key, value] : record) {
                    // A record with ContractNo is a contract. Its UUID is dropped because the
                    // import assigns new ones.
                    if (key == "UUID" && record.HasKey("ContractNo")) continue;
                    if (key == "ContractType" || key == "Status" || key == "Checker") continue;
                    if ((key == "Explanation" || key == "Content") && value == Variant("")) continue;
                    // Dates of records without ContractNo, the plan schemes, are cut to their day.
                    if (key == "Date" && !record.HasKey("ContractNo")) {
                        kept->SetValue(key, value.ToDate().DateText());
                    } else if (value.kind() == Variant::Kind::List) {
                        auto lines = NewList();
                        // Nested lists such as body entries and schemes are normalized the same
                        // way, recursively.
                        for (const Variant& line : *value.AsList()) lines->Add(normalize(*line.AsRecord()));
                        kept->SetObject(key, lines);
                    } else {
                        kept->SetValue(key, value);
                    }
                }
                return kept;
            };
        auto records = Records(xml);
        auto result = NewList();
        for (const Variant& item : *records) result->Add(normalize(*item.AsRecord()));
        return result;
    };

    const std::string first = exportAll(props);
    clsContract importer;
    std::string error;
    ASSERT_TRUE(importer.Import(otherProps, first, error)) << error;
    const std::string second = exportAll(otherProps);
    const auto expected = comparable(first);
    const auto actual = comparable(second);
    // The second database must hold every exportable contract, compared one by one in export
    // order.
    ASSERT_EQ(actual->Count(), summary_.ExportableContracts);
    for (std::int32_t i = 0; i < expected->Count(); ++i)
        EXPECT_EQ(Describe((*actual)[static_cast<std::size_t>(i)]), Describe((*expected)[static_cast<std::size_t>(i)]));
}


TEST_F(ClsContractImportTest, RequireReferencesRefusesAContractNamingWhatDoesNotExist) {
    // A reference that nothing matches; its id is left empty.
    const std::vector<std::string> nobody{"C-NONE", "Nobody", "{no-such-uuid}", ""};
    const std::string lines = "<Quantity>1</Quantity><PriceFor>5</PriceFor><TaxRate>0</TaxRate>";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string field;  // the field the refusal names; empty: saved
        std::string value;
    } cases[] = {
        {"every reference resolves", [] {}, "", ""},
        {"customer", [&] { customer_ = nobody; }, "Customer", "Number='C-NONE' Name='Nobody' UUID='{no-such-uuid}'"},
        {"currency", [&] { currency_ = nobody; }, "Currency", "Number='C-NONE'"},
        {"unit of an entry", [&] { unit_ = nobody; }, "Body[2].MeasureUnit", "Number='C-NONE'"},
    };
    // Kept so that each case starts from the SetUp references, since cases overwrite the members.
    const auto saved = std::make_tuple(customer_, currency_, unit_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::tie(customer_, currency_, unit_) = saved;
        c.change();
        for (const bool require : {false, true}) {
            SCOPED_TRACE(require ? "required" : "not required");
            updates_->saves.clear();
            clsContract contract;
            contract.RequireReferences(require);
            std::string error;
            const bool ok = Import(contract, Document(Record("HT-REF", "", Entry(lines) + Entry(lines))), error);
            // Without RequireReferences, or when every reference resolves, the import saves as
            // usual.
            if (!require || c.field.empty()) {
                EXPECT_TRUE(ok) << error;
                EXPECT_EQ(updates_->saves.size(), 1u);
                continue;
            }
            EXPECT_FALSE(ok);
            EXPECT_TRUE(updates_->saves.empty());
            // The refusal names the record by number and FRP, then the field path with the values
            // it looked for.
            EXPECT_NE(error.find("ContractNo 'HT-REF', FRP 1"), std::string::npos) << error;
            EXPECT_NE(error.find(c.field + " " + c.value), std::string::npos) << error;
            // An unresolved reference counts as the caller's error.
            EXPECT_EQ(LastCallFailure().Kind, FailureKind::Input);
        }
    }
}

// The stand-in's writes inside a validate-only import are rolled back, and
// later contracts of the document see what earlier ones would have saved.
TEST_F(ClsContractImportTest, ValidateImportChecksEveryContractAndSavesNothing) {
    const ScopedComponent standIn(kContractUpdaterProgId, std::function<std::shared_ptr<ContractUpdater>()>([] {
                                      return std::make_shared<erp::ContractUpdaterStandIn>();
                                  }));
    const auto& sample = summary_.SampleContract;
    const std::string lines = "<Quantity>2</Quantity><PriceFor>5</PriceFor><TaxRate>0</TaxRate>";
    const auto knownCustomer = customer_;
    std::string records = Record(sample.Number, "", Entry(lines));               // 1: update
    records += Record("HT-CHECK", "", Entry(lines) + Entry(lines));             // 2: new
    // TaxRate -10000 is -100%, so dividing TaxPriceFor by 1 + (-100) / 100 = 0 fails, for this
    // record only.
    records += Record("HT-BAD", "", Entry("<Quantity>1</Quantity><TaxPriceFor>1</TaxPriceFor>"
                                          "<TaxRate>-10000</TaxRate>"));       // 3: refused, division by zero
    // Only record 4 carries the unknown customer; the member is restored right after it is built.
    customer_ = {"C-NONE", "Nobody", "", ""};
    records += Record("HT-CHECK", "", Entry(lines));                             // 4: updates what 2 saved
    customer_ = knownCustomer;
    const std::string document = Document(records);
    // Row count joined with the latest modify time; any insert or update would change it.
    const std::string before = Scalar("SELECT COUNT(*) || '/' || MAX(FModifyTime) FROM t_RPContract");
    const std::string sampleName =
        Scalar("SELECT FContractName FROM t_RPContract WHERE FContractID=" + std::to_string(sample.Id));

    clsContract contract;
    std::string props = Props(), error = "stale";
    std::vector<ContractImportCheck> checks;
    // Returns true even though one record is refused; each record's outcome is in checks.
    ASSERT_TRUE(contract.ValidateImport(props, document, checks, error)) << error;
    EXPECT_EQ(error, "");
    using Outcome = ContractImportCheck::Outcome;
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[0].outcome, Outcome::Update);
    EXPECT_EQ(checks[0].lContractID, sample.Id);
    EXPECT_EQ(checks[0].lEntries, 1);
    EXPECT_EQ(checks[1].outcome, Outcome::New);
    EXPECT_EQ(checks[1].lEntries, 2);
    EXPECT_TRUE(checks[1].unresolved.empty());
    EXPECT_EQ(checks[2].outcome, Outcome::Refused);
    EXPECT_NE(checks[2].strError.find("Division by zero"), std::string::npos) << checks[2].strError;
    // Record 4 finds the contract that record 2 saved inside the same trial, so it is an update
    // with a real id.
    EXPECT_EQ(checks[3].outcome, Outcome::Update);
    EXPECT_GT(checks[3].lContractID, 0);
    EXPECT_EQ(checks[3].strContractNo, "HT-CHECK");
    // Without RequireReferences the unknown customer is only reported, not refused.
    ASSERT_EQ(checks[3].unresolved.size(), 1u);
    EXPECT_EQ(checks[3].unresolved[0].strField, "Customer");
    EXPECT_EQ(checks[3].unresolved[0].strNumber, "C-NONE");
    // lRecord counts records from 1.
    EXPECT_EQ(checks[3].lRecord, 4);

    // Nothing of the trial remains: the count, latest modify time and the sample's name are as
    // before.
    EXPECT_EQ(Scalar("SELECT COUNT(*) || '/' || MAX(FModifyTime) FROM t_RPContract"), before);
    EXPECT_EQ(Scalar("SELECT FContractName FROM t_RPContract WHERE FContractID=" + std::to_string(sample.Id)),
              sampleName);

    // With RequireReferences the unresolved customer refuses the fourth; the
    // real import afterwards, on the same thread, still saves.
    contract.RequireReferences(true);
    ASSERT_TRUE(contract.ValidateImport(props, document, checks, error)) << error;
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[3].outcome, Outcome::Refused);
    EXPECT_NE(checks[3].strError.find("Customer Number='C-NONE'"), std::string::npos) << checks[3].strError;
    // The trial leaves no trial state on the thread, so a real import afterwards still saves.
    ASSERT_TRUE(Import(contract, Document(Record("HT-CHECK", "", Entry(lines))), error)) << error;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_RPContract WHERE FContractNo='HT-CHECK'"), "1");
}

TEST_F(ClsContractImportTest, ValidateImportNeverCallsAComponentThatCannotRollBack) {
    clsContract contract;
    std::string props = Props(), error;
    // Pre-filled so the test shows that a failed call empties checks.
    std::vector<ContractImportCheck> checks(3);
    // The fixture's fake updater cannot join a trial run, so the call fails before any Save.
    EXPECT_FALSE(contract.ValidateImport(props, Document(Record("HT-NEW", "")), checks, error));
    EXPECT_TRUE(checks.empty());
    EXPECT_TRUE(updates_->saves.empty());
    EXPECT_NE(error.find("cannot take part in a trial run"), std::string::npos) << error;
    // A document the reader refuses: false with its message, as Import.
    EXPECT_FALSE(contract.ValidateImport(props, "<Contract><Record>", checks, error));
    EXPECT_FALSE(error.empty());
}

// A hook inside a validate-only import that starts a real one: its saves
// would vanish with the trial, so it is refused.
TEST_F(ClsContractImportTest, ARealImportInsideATrialRunIsRefused) {
    // The thread counts as inside a trial run while this object lives.
    const TrialRun run;
    clsContract contract;
    std::string error;
    // Refused before any Save, since saves inside the trial would be undone with it.
    EXPECT_FALSE(Import(contract, Document(Record("HT-NEW", "")), error));
    EXPECT_TRUE(updates_->saves.empty());
    EXPECT_NE(error.find("cannot save inside a trial run"), std::string::npos) << error;
}

}  // namespace
}  // namespace ovardx::testing
