/*
 * Exercises clsReceiveBill::Export on the suite's shared demo database, with hand-made bills
 * inserted once under FPre values of their own so they never mix with the demo's. The Export
 * helper passes a timestamp in and reads the new one back. Paging feeds each returned timestamp
 * into the next call until kZero comes back. Records parses page XML against ReceiveBill.xsd, and
 * RecordingScope captures every statement sent, the first five being the gate's, and can fail the
 * statement at a chosen index. Tests that change rows put them back, since later tests read the
 * same file.
 */
#include "ovardx/clsReceiveBill.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "erp/DemoData.h"
#include "ovardx/CallControl.h"
#include "ovardx/ValueDictionary.h"
#include "session/SchemaFolder.h"
#include "session/XmlBridge.h"
#include "sqlite_backend/SqliteConnection.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/support/PageCap.h"
#include "tests/support/DemoDatabaseFixture.h"
#include "tests/support/RecordingConnection.h"

namespace ovardx::testing {
namespace {

// The timestamp Export hands back for a page with no records. Paging loops stop on it, and an
// empty page must carry it.
constexpr const char* kZero = "0x0000000000000000";

// FPre values of hand-made bills, apart from the demo's 0 and 1.
constexpr std::int16_t kCraftedPre = 7;
// Only the RB-NULLS bill has FPre 8, so an export of 8 holds that one bill.
constexpr std::int16_t kNullRefPre = 8;

class ClsReceiveBillTest : public DemoDatabaseSuite {
protected:
    // One Export call's outputs. timeStamp goes in as the lower bound and afterwards holds the
    // bound Export returns; maxTimeStamp holds the newest modification time.
    struct Page {
        bool ok = false;
        std::string xml, timeStamp, maxTimeStamp, error;
    };

    // Inserts five bills once per suite: three receivable bills and one payable bill under FPre 7,
    // and the null-test bill under FPre 8. Exports order by FModifyTime, and the key test reads
    // records 0, 1 and 2 as the sparse, full and settle bills inserted here. The full bill's
    // FCustomer, FDepartment and FEmployee all hold the first customer's id.
    static void SetUpTestSuite() {
        DemoDatabaseSuite::SetUpTestSuite();
        const std::string customer = std::to_string(Summary().FirstCustomer.Id);
        const std::string columns =
            "INSERT INTO t_RP_NewReceiveBill (FRP, FPre, FNumber, FYear, FPeriod, FDate, FFincDate, FRPBank, FSettle,"
            " FReceiveCyID, FSettleDiscountFor, FSettleDiscount, FSettleNo, FAmount, FAmountFor, FARNumber, FBillType,"
            " FChecker, FContractNo, FContractID, FCurrencyID, FExchangeRate, FSettleAmount, FSettleAmountFor,"
            " FDiscountAmount, FDiscountAmountFor, FReceiveAmount, FReceiveAmountFor, FCustomer, FDepartment,"
            " FEmployee, FExplanation, FSettleCyID, FMulCy, FPreparer, UUID) VALUES ";
        // Every optional value missing (null or empty), references to ids
        // with no row, a null settle entry.
        RunSql(columns + "(1, 7, NULL, NULL, NULL, NULL, NULL, '', NULL, 0, NULL, NULL, NULL, NULL, NULL, '', NULL,"
                         " NULL, '', NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 900001, -1, 0, '', 99999, 0,"
                         " NULL, NULL)");
        // Every value set.
        RunSql(columns + "(1, 7, 'RB-FULL', 2025, 3, '2025-03-01', '2025-03-02', 'Test Bank 01', 1, 1, 1.5, 3,"
                         " 'ZP0001', 100, 50, 'XSFP0001', 1001, 20, 'HT-0042', 42, 1, 2, 90, 45, 10, 5, 80, 40, " +
               customer + ", " + customer + ", " + customer + ", 'note', 1, 1, 20, 'FULL-UUID')");
        // A settle id with no t_settle row, a checker id with no user.
        RunSql(columns + "(1, 7, 'RB-SETTLE', 2025, 4, NULL, NULL, NULL, 99, 0, 0, 0, '', 0, 0, NULL, NULL, 0,"
                         " NULL, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, NULL, NULL, NULL, 0, 0, 21, 'SETTLE-UUID')");
        // A payable bill: never exported.
        RunSql(columns + "(0, 7, 'RB-PAYABLE', 2025, 5, NULL, NULL, NULL, 0, 1, 0, 0, NULL, 0, 0, NULL, NULL, 0,"
                         " NULL, 0, 1, 1, 0, 0, 0, 0, 0, 0, " + customer + ", 0, 0, NULL, 1, 0, 20, 'PAYABLE-UUID')");
        // The bill whose required values the null tests take away one by one.
        RunSql(columns + "(1, 8, 'RB-NULLS', 2025, 6, NULL, NULL, NULL, 0, 1, 0, 0, NULL, 0, 0, NULL, NULL, 0,"
                         " NULL, 0, 1, 1, 0, 0, 0, 0, 0, 0, " + customer + ", 0, 0, NULL, 1, 0, 20, 'NULLS-UUID')");
    }

    // An empty props falls back to the administrator's properties. The timestamp is moved into
    // page so Export can both read and replace it.
    Page Export(clsReceiveBill& bill, std::int16_t pre, std::int32_t perCount, std::string timeStamp,
                std::string props = {}) {
        Page page;
        page.timeStamp = std::move(timeStamp);
        if (props.empty()) props = AdminProps();
        page.ok = bill.Export(props, page.xml, pre, perCount, page.timeStamp, page.maxTimeStamp, page.error);
        return page;
    }

    // A parse failure is recorded with EXPECT and the list is still returned, so the test goes on
    // to its own count checks.
    static std::shared_ptr<ValueVector> Records(const std::string& xml) {
        auto list = NewList();
        std::string error;
        EXPECT_TRUE(ReadXml(list, xml, SchemaFolder() + "ReceiveBill.xsd", "ReceiveBill", error)) << error;
        return list;
    }

    // Opens a new connection for each call with the Scripts policy and closes it before returning
    // the rows, so no handle stays open on the file between statements.
    static std::shared_ptr<Recordset> RunSql(std::string sql) {
        auto connection = std::make_shared<sqlite::SqliteConnection>(sqlite::SqliteConnection::Policy::Scripts);
        connection->ConnString("Provider=SQLite;Data Source=" + DatabasePath().string());
        auto rows = connection->GetAnyRecordSet(sql);
        connection->CloseConn();
        return rows;
    }

    // Describes the first column of the first row, or gives (no row). For an integer that text
    // also serves as a SQL literal when a value is restored.
    static std::string QueryText(const std::string& sql) {
        auto rows = RunSql(sql);
        return rows && !rows->Eof() ? Describe(rows->Item(0).Value) : "(no row)";
    }
};

std::vector<std::string> KeysOf(const ValueDictionary& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record) keys.push_back(key);
    return keys;
}

std::string Text(const ValueDictionary& record, const char* key) { return Describe(record.GetValue(key)); }

std::string UuidOf(const Variant& item) { return item.AsRecord()->GetValue("UUID").ToText(); }

TEST_F(ClsReceiveBillTest, SendsTheStatementsCharacterForCharacter) {
    RecordingScope recording;
    clsReceiveBill bill;
    // With pre 1, 100 per page and no timestamp, the empty timestamp appears as 0x0000000000000000
    // in the sub-select, and TOP 100 comes from perCount.
    Page page = Export(bill, 1, 100, "");
    ASSERT_TRUE(page.ok) << page.error;
    // Statements 0 to 4 come before the export's own. Statement 5 reads the newest FModifyTime, 6
    // reads the page, and 7 onward look up names.
    ASSERT_GE(recording.Statements().size(), 7u);
    // The comparison is exact, double spaces included, so any change in how the text is joined
    // fails here.
    EXPECT_EQ(recording.Statements()[5],
              "SELECT MAX(FModifyTime) as FMT FROM t_rp_newreceivebill WHERE FRP=1 and FPre=1");
    EXPECT_EQ(recording.Statements()[6],
              "SELECT TOP 100 r.*,s.FName FSettleName,e.FName FBillTypeName,ck.FName FCheckerName,pr.FName "
              "FPreparerName  FROM t_RP_NewReceiveBill r  left join t_settle s on r.FSettle=s.FItemID  left join "
              "t_RP_SystemEnum e on r.FBillType=e.FItemID  left join t_user ck on r.FChecker=ck.FUserID  left join "
              "t_user pr on r.FPreparer=pr.FUserID  WHERE r.FPre= 1 and r.FRP=1  AND r.FBillID in (select FBillID "
              "from t_RP_NewReceiveBill where  FModifyTime>0x0000000000000000) ORDER BY r.FModifyTime");
    EXPECT_EQ(recording.Statements()[7].rfind("SELECT  FNumber,FName,UUID FROM t_", 0), 0u);

    // No limit, a filter and a bound of the caller's.
    recording.Clear();
    bill.Filter("FChecker>0");
    // With a filter and perCount 0, TOP disappears and the MAX statement stays unfiltered. The
    // caller's bound and the filter go into the sub-select, each in parentheses, joined by AND.
    page = Export(bill, 0, 0, "0x00000000000000A0");
    ASSERT_TRUE(page.ok) << page.error;
    EXPECT_EQ(recording.Statements()[5],
              "SELECT MAX(FModifyTime) as FMT FROM t_rp_newreceivebill WHERE FRP=1 and FPre=0");
    EXPECT_EQ(recording.Statements()[6],
              "SELECT  r.*,s.FName FSettleName,e.FName FBillTypeName,ck.FName FCheckerName,pr.FName "
              "FPreparerName  FROM t_RP_NewReceiveBill r  left join t_settle s on r.FSettle=s.FItemID  left join "
              "t_RP_SystemEnum e on r.FBillType=e.FItemID  left join t_user ck on r.FChecker=ck.FUserID  left join "
              "t_user pr on r.FPreparer=pr.FUserID  WHERE r.FPre= 0 and r.FRP=1  AND r.FBillID in (select FBillID "
              "from t_RP_NewReceiveBill where  (FModifyTime>0x00000000000000A0) AND (FChecker>0)) ORDER BY "
              "r.FModifyTime");
    const auto checked = Records(page.xml);
    ASSERT_GT(checked->Count(), 0);
    // The filter FChecker>0 keeps only bills with a checker, and each exported bill carries the
    // Checker key.
    for (const auto& item : *checked) EXPECT_TRUE(item.AsRecord()->HasKey("Checker"));
    // The export's connection is closed exactly once.
    EXPECT_EQ(recording.Log().closeCalls, 1);
}

TEST_F(ClsReceiveBillTest, PreSelectsDisjointBillsAndPagingDeliversEachOnce) {
    const struct {
        std::int16_t pre;
        std::int64_t bills;
    } cases[] = {{0, Summary().ExportableReceiveBills}, {1, Summary().ExportableAdvanceReceipts}};
    std::set<std::string> seenByOtherPre;
    for (const auto& c : cases) {
        SCOPED_TRACE("iPre " + std::to_string(c.pre));
        clsReceiveBill bill;
        // perCount 0 exports every bill in one page, so the returned timestamp equals the maximum.
        Page all = Export(bill, c.pre, 0, "");
        ASSERT_TRUE(all.ok) << all.error;
        const auto records = Records(all.xml);
        ASSERT_EQ(records->Count(), c.bills);
        EXPECT_EQ(all.maxTimeStamp, QueryText("SELECT MAX(FModifyTime) FROM t_RP_NewReceiveBill WHERE FRP=1 AND "
                                              "FPre=" + std::to_string(c.pre)));
        EXPECT_EQ(all.timeStamp, all.maxTimeStamp);  // every bill in one page

        // Multisets, so a bill delivered twice by paging makes the two sets differ.
        std::multiset<std::string> expected, paged;
        for (const auto& item : *records) {
            expected.insert(UuidOf(item));
            EXPECT_EQ(seenByOtherPre.count(UuidOf(item)), 0u);
        }
        std::string timeStamp;
        // Pages of at most 7 bills, each starting after the previous page's timestamp, until kZero
        // comes back; 1000 calls bound the loop if paging never ends. Every page reports the same
        // maximum, since no bill changes meanwhile.
        for (int call = 0; call < 1000; ++call) {
            Page page = Export(bill, c.pre, 7, timeStamp);
            ASSERT_TRUE(page.ok) << page.error;
            EXPECT_EQ(page.maxTimeStamp, all.maxTimeStamp);
            const auto pageRecords = Records(page.xml);
            if (page.timeStamp == kZero) {
                EXPECT_EQ(pageRecords->Count(), 0);
                break;
            }
            EXPECT_LE(pageRecords->Count(), 7);
            for (const auto& item : *pageRecords) paged.insert(UuidOf(item));
            timeStamp = page.timeStamp;
        }
        EXPECT_EQ(paged, expected);
        seenByOtherPre.insert(expected.begin(), expected.end());
    }
}

// A stored text longer than a reader with default limits takes in one
// text node is cut and marked with U+FFFD, as other text XML cannot carry:
// every page parses with libxml2's default options, paging goes on past
// the row, and the row shows where its text was cut.
TEST_F(ClsReceiveBillTest, ATextTooLongForADefaultReaderIsCutAndPagingGoesOn) {
    // No other bill uses FPre 9, so these three are the only ones this test exports.
    constexpr std::int16_t kPre = 9;
    {
        // The block ends db before the exports run. The temporary table copies RB-FULL with
        // FBillID cleared, so the inserts do not repeat the copied id, and with FPre set to 9.
        auto db = sqlite::Database::Open(DatabasePath().string(), sqlite::OpenMode::ReadWrite);
        db.Exec("CREATE TEMP TABLE bill AS SELECT * FROM t_RP_NewReceiveBill WHERE FNumber='RB-FULL';"
                "UPDATE bill SET FBillID=NULL, FPre=9;");
        // Three inserts, each with its own number and UUID. The second gets
        // hex(zeroblob(5500000)), two '0' characters for each zero byte.
        for (const char* n : {"1", "2", "3"}) {
            // 11,000,000 characters in the second bill.
            const std::string explanation = n == std::string("2") ? "hex(zeroblob(5500000))" : "'short'";
            db.Exec(std::string("UPDATE bill SET FNumber='RB-LONG-") + n + "', UUID='LONG-" + n +
                    "', FExplanation=" + explanation + "; INSERT INTO t_RP_NewReceiveBill SELECT * FROM bill;");
        }
    }
    const TemporaryFolder folder;
    clsReceiveBill bill;
    std::vector<std::string> uuids;
    std::string timeStamp;
    // One bill per page, for at most kPageCap calls.
    for (int call = 0; call < kPageCap; ++call) {
        Page page = Export(bill, kPre, 1, timeStamp);
        ASSERT_TRUE(page.ok) << page.error;
        if (page.timeStamp == kZero) break;
        // Read from a file as xmllint reads it: from memory, some libxml2
        // versions take the whole text in one piece and skip the limit.
        const std::filesystem::path file = folder.Path() / "page.xml";
        // The page is written to a file first, so the reader takes the text in pieces and applies
        // its limit.
        std::ofstream(file, std::ios::binary) << page.xml;
        int errors = 0;
        // Counts every structured error libxml2 reports while reading. The handler is cleared
        // right after, so later parses are not counted.
        xmlSetStructuredErrorFunc(&errors, [](void* count, auto) { ++*static_cast<int*>(count); });
        // Options 0 are libxml2's defaults, and the unique_ptr frees the document whatever the
        // checks below do.
        const std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> parsed(xmlReadFile(file.c_str(), nullptr, 0), xmlFreeDoc);
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        ASSERT_NE(parsed, nullptr) << "page " << call << " cannot be read with default options";
        ASSERT_EQ(errors, 0) << "page " << call << " cannot be read with default options";
        const auto records = Records(page.xml);
        ASSERT_EQ(records->Count(), 1);
        const ValueDictionary& record = *(*records)[0].AsRecord();
        uuids.push_back(UuidOf((*records)[0]));
        const std::string explanation = record.GetValue("Explanation").ToText();
        // The cut value stays within 10,000,000 bytes and above 9,999,000, and ends with a 0
        // followed by the three UTF-8 bytes of U+FFFD.
        if (uuids.back() == "LONG-2") {
            EXPECT_LE(explanation.size(), 10'000'000u);
            EXPECT_GT(explanation.size(), 9'999'000u);
            EXPECT_TRUE(explanation.ends_with("0\xEF\xBF\xBD"));
        } else {
            EXPECT_EQ(explanation, "short");
        }
        timeStamp = page.timeStamp;
    }
    // All three bills arrive once and in order, so the long one did not stop paging.
    EXPECT_EQ(uuids, (std::vector<std::string>{"LONG-1", "LONG-2", "LONG-3"}));
}

TEST_F(ClsReceiveBillTest, KeysFollowTheirNullRulesInOrder) {
    // User 20 is both FChecker and FPreparer of the full bill, so its name is expected for both
    // keys.
    const std::string clerk = QueryText("SELECT FName FROM t_user WHERE FUserID=20");
    const std::string currencyNumber = QueryText("SELECT FNumber FROM t_Currency WHERE FCurrencyID=1");
    clsReceiveBill bill;
    Page page = Export(bill, kCraftedPre, 0, "");
    ASSERT_TRUE(page.ok) << page.error;
    const auto records = Records(page.xml);
    // Three of the four FPre 7 bills are receivable; the one with FRP 0 is left out.
    ASSERT_EQ(records->Count(), 3);  // the payable bill stays out
    const auto sparse = (*records)[0].AsRecord();
    const auto full = (*records)[1].AsRecord();
    const auto settle = (*records)[2].AsRecord();

    EXPECT_EQ(KeysOf(*full),
              (std::vector<std::string>{"Number", "Year", "Period", "Date", "FincDate", "RPBank", "Settle",
                                        "ReceiveCy", "SettleDiscountFor", "SettleDiscount", "SettleNo", "Amount",
                                        "AmountFor", "ARNumber", "BillType", "Checker", "ContractNo", "ContractID",
                                        "Currency", "ExchangeRate", "SettleAmount", "SettleAmountFor",
                                        "DiscountAmount", "DiscountAmountFor", "ReceiveAmount", "ReceiveAmountFor",
                                        "Customer", "Department", "Employee", "Explanation", "SettleCy", "MulCy",
                                        "Preparer", "UUID"}));
    // Ids resolve to names: settle 1 to 现金, bill type 1001 to 收款单, and MulCy 1 to 是.
    EXPECT_EQ(Text(*full, "Settle"), "现金");
    EXPECT_EQ(Text(*full, "BillType"), "收款单");
    EXPECT_EQ(Text(*full, "Checker"), clerk);
    EXPECT_EQ(Text(*full, "Preparer"), clerk);
    EXPECT_EQ(Text(*full, "ContractNo"), "HT-0042");
    EXPECT_EQ(Text(*full, "ContractID"), "42");
    EXPECT_EQ(Text(*full, "MulCy"), "是");
    EXPECT_EQ(Text(*full->GetValue("ReceiveCy").AsRecord(), "Number"), currencyNumber);
    // Customer, department and employee all hold the first customer's id, so each nested record
    // shows that customer's number and UUID.
    for (const char* key : {"Customer", "Department", "Employee"}) {
        const auto item = full->GetValue(key).AsRecord();
        EXPECT_EQ(KeysOf(*item), (std::vector<std::string>{"Number", "Name", "UUID"})) << key;
        EXPECT_EQ(Text(*item, "Number"), Summary().FirstCustomer.Number) << key;
        EXPECT_EQ(Text(*item, "UUID"), Summary().FirstCustomer.Uuid) << key;
    }

    // Missing texts, ids 0, negative or naming no row: no key. Null amounts
    // and ids: 0; null number, preparer and UUID: empty; the rest stays null.
    EXPECT_EQ(KeysOf(*sparse),
              (std::vector<std::string>{"Number", "Year", "Period", "Date", "FincDate", "SettleDiscountFor",
                                        "SettleDiscount", "Amount", "AmountFor", "ContractID", "ExchangeRate",
                                        "SettleAmount", "SettleAmountFor", "DiscountAmount", "DiscountAmountFor",
                                        "ReceiveAmount", "ReceiveAmountFor", "MulCy", "Preparer", "UUID"}));
    // In the sparse bill, FCustomer 900001 and FSettleCyID 99999 name no row and FDepartment is
    // -1, so none of those keys appears. Null Year, Period, dates and rate read as Null.
    for (const char* key : {"Year", "Period", "Date", "FincDate", "ExchangeRate"})
        EXPECT_EQ(Text(*sparse, key), "Null") << key;
    for (const char* key : {"SettleDiscountFor", "Amount", "ReceiveAmountFor", "ContractID"})
        EXPECT_EQ(Text(*sparse, key), "0") << key;
    for (const char* key : {"Number", "Preparer", "UUID"}) EXPECT_EQ(Text(*sparse, key), "") << key;
    EXPECT_EQ(Text(*sparse, "MulCy"), "否");

    // A settle id with no t_settle row keeps the key, with an empty name.
    ASSERT_TRUE(settle->HasKey("Settle"));
    // FSettle 99 has no t_settle row, yet the key stays with an empty name, while FChecker 0 and
    // FCustomer 0 leave no key at all.
    EXPECT_EQ(Text(*settle, "Settle"), "");
    EXPECT_FALSE(settle->HasKey("Checker"));
    EXPECT_FALSE(settle->HasKey("Customer"));
}

TEST_F(ClsReceiveBillTest, YesNoTextsAndErrorTextsFollowTheLanguage) {
    const struct {
        const char* language;
        const char* yes;
        const char* no;
        const char* errorNumberLabel;
    } cases[] = {{"chs", "是", "否", "错误号:"}, {"eng", "Yes", "No", "Error number:"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        clsReceiveBill bill;
        // Props for the web service user in each language; the MulCy texts and the label that
        // opens an error follow that language.
        const std::string props = PropsFor(DatabasePath(), erp::kWebServiceUserId, c.language);
        Page page = Export(bill, kCraftedPre, 0, "", props);
        ASSERT_TRUE(page.ok) << page.error;
        const auto records = Records(page.xml);
        ASSERT_EQ(records->Count(), 3);
        EXPECT_EQ(Text(*(*records)[0].AsRecord(), "MulCy"), c.no);
        EXPECT_EQ(Text(*(*records)[1].AsRecord(), "MulCy"), c.yes);

        // A filter that is not SQL makes the page fail, and the error starts with the language's
        // error-number label.
        bill.Filter("FChecker >> 0 )(");
        Page failed = Export(bill, kCraftedPre, 0, "", props);
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.error.rfind(c.errorNumberLabel, 0), 0u) << failed.error;
    }
}

TEST_F(ClsReceiveBillTest, FilterThatIsNoSqlFailsAfterTheMaximumWasRead) {
    clsReceiveBill bill;
    Page good = Export(bill, 1, 10, "");
    ASSERT_TRUE(good.ok) << good.error;

    // An invalid filter, set after a good export on the same object. The MAX statement carries no
    // filter, so it still succeeds and maxTimeStamp matches the good page before the page
    // statement fails.
    bill.Filter("FChecker >> 0 )(");
    Page page = Export(bill, 1, 10, "0x00000000000000A0");
    EXPECT_FALSE(page.ok);
    // The bound passed in comes back unchanged, and no XML is given.
    EXPECT_EQ(page.timeStamp, "0x00000000000000A0");
    EXPECT_EQ(page.maxTimeStamp, good.maxTimeStamp);
    EXPECT_EQ(page.xml, "");
    // The error text holds number, source and description, each after its label, joined by CRLF.
    EXPECT_EQ(page.error.rfind("错误号:", 0), 0u) << page.error;
    EXPECT_NE(page.error.find("\r\n错误源:"), std::string::npos) << page.error;
    EXPECT_NE(page.error.find("\r\n错误描述:"), std::string::npos) << page.error;

    // Filtering off again: the same object exports.
    bill.Filter("");
    EXPECT_TRUE(Export(bill, 1, 10, "").ok);
}

TEST_F(ClsReceiveBillTest, FilterCannotBringInPayableBills) {
    clsReceiveBill bill;
    // The filter sits inside the sub-select while the outer WHERE keeps r.FRP=1, so it cannot
    // admit the payable bill; the empty result gives kZero.
    bill.Filter("FRP=0 OR FNumber='RB-PAYABLE'");
    Page page = Export(bill, kCraftedPre, 0, "");
    ASSERT_TRUE(page.ok) << page.error;
    EXPECT_EQ(Records(page.xml)->Count(), 0);
    EXPECT_EQ(page.timeStamp, kZero);
}

// A filter that closes the statement's own parenthesis would widen the
// sub-select past the bound on one backend and not on another: it is
// refused as the caller's input, whatever the backend.
TEST_F(ClsReceiveBillTest, FilterThatBreaksTheStatementsParenthesesIsRefused) {
    clsReceiveBill bill;
    const Page newest = Export(bill, 1, 0, "");
    ASSERT_TRUE(newest.ok) << newest.error;
    // With this filter the sub-select becomes (FModifyTime>bound) AND (FChecker>0) OR (1=1), which
    // matches every bill whatever the bound. It is refused as input with a message naming the
    // parenthesis, and the bound comes back unchanged.
    bill.Filter("FChecker>0) OR (1=1");
    const Page page = Export(bill, 1, 0, newest.maxTimeStamp);
    EXPECT_FALSE(page.ok);
    EXPECT_EQ(page.timeStamp, newest.maxTimeStamp);
    EXPECT_EQ(LastCallFailure().Kind, FailureKind::Input);
    EXPECT_NE(page.error.find("parenthesis"), std::string::npos) << page.error;
}

TEST_F(ClsReceiveBillTest, NullRequiredValueFailsThePage) {
    {
        clsReceiveBill bill;
        // The untouched RB-NULLS bill exports first, so each failure below is caused by its one
        // null.
        Page page = Export(bill, kNullRefPre, 0, "");
        ASSERT_TRUE(page.ok) << page.error;
        ASSERT_EQ(Records(page.xml)->Count(), 1);
    }
    for (const char* column : {"FReceiveCyID", "FCurrencyID", "FCustomer", "FSettleCyID", "FMulCy"}) {
        SCOPED_TRACE(column);
        // The current value is read before nulling. All five columns hold integers in the inserted
        // row, so their text restores them as SQL literals.
        const std::string restore = QueryText(std::string("SELECT ") + column +
                                              " FROM t_RP_NewReceiveBill WHERE UUID='NULLS-UUID'");
        RunSql(std::string("UPDATE t_RP_NewReceiveBill SET ") + column + "=NULL WHERE UUID='NULLS-UUID'");
        clsReceiveBill bill;
        Page page = Export(bill, kNullRefPre, 0, "");
        EXPECT_FALSE(page.ok);
        EXPECT_EQ(page.timeStamp, "");
        // Each nulled required column fails the page with error number 94 and leaves the timestamp
        // as it was passed.
        EXPECT_EQ(page.error.rfind("错误号:94\r\n", 0), 0u) << page.error;
        // Restored before the next column, so only one value is null at a time and later tests see
        // the row as inserted.
        RunSql(std::string("UPDATE t_RP_NewReceiveBill SET ") + column + "=" + restore + " WHERE UUID='NULLS-UUID'");
    }
}

TEST_F(ClsReceiveBillTest, EmptyPageAfterTheNewestTimestamp) {
    clsReceiveBill bill;
    // A one-bill page still reports the newest timestamp, and asking from that timestamp gives an
    // empty page marked kZero.
    Page first = Export(bill, 0, 1, "");
    ASSERT_TRUE(first.ok) << first.error;
    Page last = Export(bill, 0, 10, first.maxTimeStamp);
    ASSERT_TRUE(last.ok) << last.error;
    EXPECT_EQ(last.timeStamp, kZero);
    EXPECT_EQ(Records(last.xml)->Count(), 0);
}

TEST_F(ClsReceiveBillTest, MalformedTimestampIsRefusedBeforeAnyStatement) {
    // An injection attempt, a value without 0x, and one with non-hex digits. Each is refused
    // before the MAX statement, with the exact message quoted below.
    for (const char* bad : {"0x00) OR (1=1", "12", "0xZZ"}) {
        SCOPED_TRACE(bad);
        RecordingScope recording;
        clsReceiveBill bill;
        Page page = Export(bill, 1, 100, bad);
        EXPECT_FALSE(page.ok);
        EXPECT_EQ(page.timeStamp, bad);
        EXPECT_EQ(recording.Statements().size(), 5u);  // the gate's statements only
        EXPECT_EQ(page.error, "错误号:5\r\n错误源:OVArDataExchange.clsReceiveBill.Export\r\n错误描述:无效的时间戳 '" +
                                  std::string(bad) + "': 时间戳应为空, 或为 0x 加 1 到 16 位十六进制数字");
    }
}

TEST_F(ClsReceiveBillTest, FaultAtEveryStatementFailsCleanly) {
    RecordingScope recording;
    // A clean run counts every statement one export sends. RecordingScope spans the whole test, so
    // the later runs are recorded too.
    std::size_t total = 0;
    {
        clsReceiveBill bill;
        ASSERT_TRUE(Export(bill, 1, 3, "").ok);
        total = recording.Statements().size();
    }
    ASSERT_GT(total, 7u);
    // Fails each statement in turn, from index 5, the first after the gate, to the last. Every
    // failure must leave timestamp and XML empty, report the injected fault's number and source,
    // and close the connection once.
    for (std::size_t failing = 5; failing < total; ++failing) {
        SCOPED_TRACE("failing statement " + std::to_string(failing));
        recording.Clear();
        recording.Log().failAt = failing;
        clsReceiveBill bill;
        Page page = Export(bill, 1, 3, "");
        EXPECT_FALSE(page.ok);
        EXPECT_EQ(page.timeStamp, "");
        EXPECT_EQ(page.xml, "");
        EXPECT_EQ(page.error.rfind("错误号:" + std::to_string(kInjectedFault) + "\r\n错误源:" + kInjectedFaultSource, 0),
                  0u)
            << page.error;
        EXPECT_EQ(recording.Log().closeCalls, 1);
    }
}

}  // namespace
}  // namespace ovardx::testing
