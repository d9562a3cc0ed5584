/*
 * Tests clsArapPlan::Export and Filter against the demo database. Export takes a property string,
 * a page size and a time stamp bound. It answers an XML page, the next bound and the newest
 * FModifyTime. RecordingScope and ScopedComponent replace the connection and writer components, so
 * the tests can see each SQL statement, count connections and closes, or make the writer fail.
 * RunSql edits the database directly between calls, to show how a filter, a cache or an odd
 * contract number comes through. In every recorded call the first five statements belong to the
 * access gate; the statement at index 5 reads the maximum and the one at index 6 reads the page.
 */
#include "ovardx/clsArapPlan.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "erp/DemoData.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/ValueDictionary.h"
#include "ovardx/XmlComponents.h"
#include "session/SchemaFolder.h"
#include "session/XmlBridge.h"
#include "sqlite_backend/SqliteConnection.h"
#include "xml/LibxmlComponents.h"
#include "tests/support/DemoDatabaseFixture.h"
#include "tests/support/RecordingConnection.h"

namespace ovardx::testing {
namespace {

// The zero bound. Export hands it back once paging has ended, and an empty bound is queried as if
// it were this value, as the statement at index 6 shows.
constexpr const char* kZero = "0x0000000000000000";

// Each test gets the demo database from DemoDatabaseSuite; RunSql and the recorded statements work
// on that same file.
class ClsArapPlanTest : public DemoDatabaseSuite {
protected:
    // One Export call's out arguments gathered together, so the tests can compare whole pages.
    struct Page {
        bool ok = false;
        std::string xml, timeStamp, maxTimeStamp, error;
    };

    // timeStamp goes in as the bound and comes back as the next bound, so the caller passes
    // page.timeStamp into the next call.
    Page Export(clsArapPlan& plan, std::int32_t perCount, std::string timeStamp, std::string props = {}) {
        Page page;
        page.timeStamp = std::move(timeStamp);
        // An empty property string means the administrator's properties, whose default language
        // gives the non-English error texts in the tests below.
        if (props.empty()) props = AdminProps();
        page.ok = plan.Export(props, page.xml, perCount, page.timeStamp, page.maxTimeStamp, page.error);
        return page;
    }

    static std::shared_ptr<ValueVector> Records(const std::string& xml) {
        auto list = NewList();
        std::string error;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that
        // return void; a failed read still returns the list, possibly empty.
        EXPECT_TRUE(ReadXml(list, xml, SchemaFolder() + "ArApPlan.xsd", "ArApPlan", error)) << error;
        return list;
    }

    // Writes to the demo database on a connection of its own and closes it, so the next Export
    // reads the changed data.
    static void RunSql(std::string sql) {
        auto connection = std::make_shared<sqlite::SqliteConnection>(sqlite::SqliteConnection::Policy::Scripts);
        connection->ConnString("Provider=SQLite;Data Source=" + DatabasePath().string());
        connection->GetAnyRecordSet(sql);
        connection->CloseConn();
    }
};

using RowKey = std::tuple<std::string, std::string, std::string, std::string>;

// Keys a record by four fields; the maps count each key, so a record delivered twice shows as a
// count of 2.
RowKey KeyOf(const ValueDictionary& record) {
    return {record.GetValue("FNumber").ToText(), record.GetValue("FArDate").ToText(),
            record.GetValue("FAmountFor").ToText(), record.GetValue("FModifyTime").ToText()};
}

// perCount 100 becomes TOP 100, and the empty bound is compared as the zero bound.
TEST_F(ClsArapPlanTest, SendsThePageStatementCharacterForCharacter) {
    RecordingScope recording;
    clsArapPlan plan;
    Page page = Export(plan, 100, "");
    ASSERT_TRUE(page.ok) << page.error;
    const auto& statements = recording.Statements();
    ASSERT_GE(statements.size(), 7u);
    // Index 5 follows the gate's five statements.
    EXPECT_EQ(statements[5], "SELECT MAX(FModifyTime) as FMT FROM t_RP_Contact WHERE FRP=1 and FType in(3,13) ");
    EXPECT_EQ(statements[6],
              "SELECT TOP 100 c.FNumber,d.FDate FArDate,  c.FExchangerate,d.FRemainAmountFor FAmountFor, "
              "c.FModifyTime,c.FCustomer,c.FCurrencyID,c.FContractNo,e.FContractID  from t_rp_contact c  join "
              "t_item i on c.FCustomer=i.FitemID  join t_currency b on c.FCurrencyID=b.FCurrencyID  join (select "
              "FOrgID,FDate,FRemainAmountFor from t_rp_plan_ar union select FOrgID,FDate,FRemainAmountFor from "
              "t_Rp_plan_ap) d on c.FID=d.FOrgID  left join t_rpContract e on c.FContractNo=e.FContractNo where "
              "c.FRP=1 and c.FType in(3,13)  and d.FRemainAmountFor<>0  and   c.FModifyTime>0x0000000000000000 "
              "ORDER BY c.FModifyTime");
    // The page's connection must have been closed at least once by the end of the call.
    EXPECT_GE(recording.Log().closeCalls, 1);
}

// A perCount of 0 gives the whole export in one page, which serves as the reference for the paged
// run.
TEST_F(ClsArapPlanTest, PagingDeliversEveryRowExactlyOnceAcrossSharedTimestamps) {
    clsArapPlan plan;
    Page all = Export(plan, 0, "");
    ASSERT_TRUE(all.ok) << all.error;
    std::map<RowKey, int> expected;
    const auto allRecords = Records(all.xml);
    for (const auto& item : *allRecords) ++expected[KeyOf(*item.AsRecord())];
    ASSERT_EQ(static_cast<std::int64_t>(allRecords->Count()), Summary().ExportablePlanRows);

    std::map<RowKey, int> paged;
    std::string timeStamp;
    bool sawCompletedGroup = false;
    // The cap of 10000 calls makes a bound that stops moving fail the test instead of hanging it.
    for (int call = 0; call < 10000; ++call) {
        Page page = Export(plan, 7, timeStamp);
        ASSERT_TRUE(page.ok) << page.error;
        // The newest FModifyTime does not change from page to page, since the database is not
        // written to during the loop.
        EXPECT_EQ(page.maxTimeStamp, all.maxTimeStamp);
        // The zero bound ends paging, so that page's records are not counted.
        if (page.timeStamp == kZero) break;
        auto records = Records(page.xml);
        // More than 7 records means the page ran past perCount to finish rows that share one
        // FModifyTime, so the next bound cannot split such a group.
        sawCompletedGroup = sawCompletedGroup || records->Count() > 7;
        for (const auto& item : *records) ++paged[KeyOf(*item.AsRecord())];
        timeStamp = page.timeStamp;
    }
    EXPECT_EQ(paged, expected);
    EXPECT_TRUE(sawCompletedGroup) << "no page ended inside a group of one FModifyTime";
}

// Each connection the registry creates writes to the one recording log, so closes from every
// connection are counted together.
TEST_F(ClsArapPlanTest, ReusesOneConnectionAndClosesItOnRelease) {
    RecordingScope recording;
    int created = 0;
    {
        ScopedComponent counting(kConnectionProgId, std::function<std::shared_ptr<DatabaseConnection>()>([&] {
                                     ++created;
                                     // The no-op deleter leaves the log owned by the
                                     // RecordingScope.
                                     return std::make_shared<RecordingConnection>(
                                         std::shared_ptr<ConnectionLog>(&recording.Log(), [](ConnectionLog*) {}));
                                 }));
        clsArapPlan plan;
        ASSERT_TRUE(Export(plan, 5, "").ok);
        ASSERT_TRUE(Export(plan, 5, "").ok);
        // Two Export calls each create one connection for the gate, and the object creates one
        // more that it keeps: 2 * 1 + 1 = 3.
        EXPECT_EQ(created, 2 * 1 + 1);  // one per gate, one for the object
        // Both gate connections were closed, but the object's connection is still open and is
        // reused by the second call.
        EXPECT_EQ(recording.Log().closeCalls, 2);
    }
    // Leaving the block destroys the plan, which closes its kept connection: 2 + 1 = 3.
    EXPECT_EQ(recording.Log().closeCalls, 3);  // released with the object
}

TEST_F(ClsArapPlanTest, EmptyPageAfterTheNewestTimestamp) {
    clsArapPlan plan;
    Page first = Export(plan, 1, "");
    ASSERT_TRUE(first.ok) << first.error;
    // No row has an FModifyTime above the newest one, so the page is empty and comes back with the
    // zero bound.
    Page last = Export(plan, 10, first.maxTimeStamp);
    ASSERT_TRUE(last.ok) << last.error;
    EXPECT_EQ(last.timeStamp, kZero);
    EXPECT_EQ(Records(last.xml)->Count(), 0);
}

// Every record must carry customer Number, Name and UUID and a currency Number, and the export
// must hold records both with and without a contract.
TEST_F(ClsArapPlanTest, RecordsCarryReferencesAndContractData) {
    clsArapPlan plan;
    Page all = Export(plan, 0, "");
    ASSERT_TRUE(all.ok) << all.error;
    bool sawNoContract = false, sawContract = false;
    const auto records = Records(all.xml);
    for (const auto& item : *records) {
        const auto record = item.AsRecord();
        const auto customer = record->GetValue("FCustomer").AsRecord();
        EXPECT_TRUE(customer->HasKey("Number") && customer->HasKey("Name") && customer->HasKey("UUID"));
        EXPECT_TRUE(record->GetValue("FCurrency").AsRecord()->HasKey("Number"));
        if (!record->HasKey("FContractNo")) {
            // A record without FContractNo still carries FContractID, as "0".
            EXPECT_EQ(record->GetValue("FContractID").ToText(), "0");
            sawNoContract = true;
        } else if (record->GetValue("FContractID").ToText() != "0") {
            sawContract = true;
        }
    }
    EXPECT_TRUE(sawNoContract);
    EXPECT_TRUE(sawContract);
}

TEST_F(ClsArapPlanTest, FilterQuotesValuesAndKeepsItsOrder) {
    // Inside the SQL literal the doubled quote stands for a single apostrophe, giving the first
    // customer a name that needs quoting.
    RunSql("UPDATE t_item SET FName='O''Brien' WHERE FItemID=" + std::to_string(Summary().FirstCustomer.Id));
    RecordingScope recording;
    clsArapPlan plan;
    // Filter takes conditions separated by "||". The statement places the name condition before
    // the date whatever order the text gives them in. It also doubles the apostrophe and writes
    // the date zero-padded.
    plan.Filter("DateFrom=2000-1-7||Name=O'Brien");
    Page page = Export(plan, 0, "");
    ASSERT_TRUE(page.ok) << page.error;
    const std::string& statement = recording.Statements()[6];
    EXPECT_NE(statement.find("c.FModifyTime>0x0000000000000000 and i.FName='O''Brien' and d.FDate>='2000-01-07' "
                             "ORDER BY"),
              std::string::npos)
        << statement;
    auto records = Records(page.xml);
    ASSERT_GT(records->Count(), 0);
    for (const auto& item : *records)
        EXPECT_EQ(item.AsRecord()->GetValue("FCustomer").AsRecord()->GetValue("Name").ToText(), "O'Brien");
    // Puts the first customer's original name back after the test.
    RunSql("UPDATE t_item SET FName='" + Summary().FirstCustomer.Name + "' WHERE FItemID=" +
           std::to_string(Summary().FirstCustomer.Id));
}

// The maximum is read before the filter is parsed, so the bad date fails the call with
// maxTimeStamp set and the bound left as passed.
TEST_F(ClsArapPlanTest, InvalidFilterDateFailsAfterTheMaximumWasRead) {
    clsArapPlan plan;
    plan.Filter("DateTo=abc");
    Page page = Export(plan, 100, "0x00000000000000A0");
    EXPECT_FALSE(page.ok);
    EXPECT_EQ(page.timeStamp, "0x00000000000000A0");
    EXPECT_NE(page.maxTimeStamp, "");
    // The error text has three lines, error number, source and description, in the session's
    // default language.
    EXPECT_EQ(page.error,
              "错误号:-2147221304\r\n错误源:ArDataExchange.clsArapPlan.GetList\r\n错误描述:无效的日期格式");
}

TEST_F(ClsArapPlanTest, MalformedTimestampIsRefusedBeforeAnyStatement) {
    // The bound must be 0x followed by hex digits. Each of these strings is refused before any
    // statement beyond the gate's, and the bound comes back unchanged.
    for (const char* bad : {"0x12G4", "1 or 1=1", "0x00 OR 1=1", "00FF"}) {
        SCOPED_TRACE(bad);
        RecordingScope recording;
        clsArapPlan plan;
        // The "eng" language gives the English error prefix the check below looks for.
        Page page = Export(plan, 100, bad, PropsFor(DatabasePath(), erp::kAdministratorUserId, "eng"));
        EXPECT_FALSE(page.ok);
        EXPECT_EQ(page.timeStamp, bad);
        EXPECT_EQ(recording.Statements().size(), 5u);  // the gate's statements only
        EXPECT_EQ(page.error.rfind("Error number:5\r\n", 0), 0u) << page.error;
        EXPECT_NE(page.error.find("OVArDataExchange.clsArapPlan.Export"), std::string::npos);
    }
}

// When the gate refuses the user, xml, the bound and maxTimeStamp all keep their passed values,
// and only error is written.
TEST_F(ClsArapPlanTest, RefusedUserLeavesEveryArgumentAsPassed) {
    clsArapPlan plan;
    std::string props = PropsFor(DatabasePath(), erp::kPlainUserId);
    std::string xml = "old", timeStamp, maxTimeStamp = "max", error;
    EXPECT_FALSE(plan.Export(props, xml, 100, timeStamp, maxTimeStamp, error));
    EXPECT_EQ(xml, "old");
    EXPECT_EQ(timeStamp, "");
    EXPECT_EQ(maxTimeStamp, "max");
    EXPECT_EQ(error, "当前连接用户没有授权通过 WebServices 进行数据处理!");
}

// Within one call each customer and currency is read once, however many
// records name it; the document is the same.
TEST_F(ClsArapPlanTest, EachReferenceIsReadOncePerCall) {
    // The "SELECT  FNumber,FName,UUID FROM " prefix, with two spaces, identifies the reference
    // lookups among the recorded statements.
    RecordingScope recording;
    clsArapPlan plan;
    Page page = Export(plan, 0, "");
    ASSERT_TRUE(page.ok) << page.error;
    std::map<std::string, int> lookups;
    for (const std::string& statement : recording.Statements())
        if (statement.rfind("SELECT  FNumber,FName,UUID FROM ", 0) == 0) ++lookups[statement];
    ASSERT_FALSE(lookups.empty());
    for (const auto& [statement, count] : lookups) EXPECT_EQ(count, 1) << statement;
    // Fewer distinct lookups than two per record shows that records share customers or currencies
    // and that each shared one was read only once.
    EXPECT_LT(static_cast<std::int32_t>(lookups.size()), 2 * Records(page.xml)->Count());
}

// References kept between calls are read again once anything was committed.
TEST_F(ClsArapPlanTest, AReferenceChangedBetweenCallsIsReadAnew) {
    const std::string customer = std::to_string(Summary().FirstCustomer.Id);
    const auto namesOf = [&](const Page& page) {
        std::map<std::string, int> names;
        const auto records = Records(page.xml);
        for (const auto& item : *records) {
            const auto reference = item.AsRecord()->GetValue("FCustomer").AsRecord();
            ++names[reference->GetValue("Name").ToText()];
        }
        return names;
    };
    clsArapPlan plan;
    const Page before = Export(plan, 0, "");
    ASSERT_TRUE(before.ok) << before.error;
    EXPECT_EQ(namesOf(before).count("Renamed between calls"), 0u);
    // Committing a change to the first customer between calls makes the next call read its
    // reference again.
    RunSql("UPDATE t_item SET FName='Renamed between calls' WHERE FItemID=" + customer);
    const Page after = Export(plan, 0, "");
    ASSERT_TRUE(after.ok) << after.error;
    EXPECT_GT(namesOf(after)["Renamed between calls"], 0);
    // A third call with no change in between gives the same document as the second.
    EXPECT_EQ(Export(plan, 0, "").xml, after.xml);
}

TEST_F(ClsArapPlanTest, AContractNumberOfNoContractKeepsItsNumberWithIdZero) {
    // Changes the lowest-FID exportable row that has a contract number to a number with no
    // t_rpContract row, so the left join finds no contract.
    RunSql("UPDATE t_rp_contact SET FContractNo='NO-SUCH-CONTRACT' WHERE FID=(SELECT FID FROM t_rp_contact"
           " WHERE FRP=1 AND FType IN (3,13) AND FContractNo IS NOT NULL ORDER BY FID LIMIT 1)");
    clsArapPlan plan;
    Page all = Export(plan, 0, "");
    ASSERT_TRUE(all.ok) << all.error;
    int seen = 0;
    const auto records = Records(all.xml);
    for (const auto& item : *records) {
        const auto record = item.AsRecord();
        if (!record->HasKey("FContractNo") || record->GetValue("FContractNo").ToText() != "NO-SUCH-CONTRACT") continue;
        EXPECT_EQ(record->GetValue("FContractID").ToText(), "0");
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

// The writer's own refusal is the answer: no document, its text, and the
// bound as it was passed.
TEST_F(ClsArapPlanTest, AWriterFailureLeavesTheBoundAsPassed) {
    // Clears the document and sets its own error text, which Export must hand back unchanged as
    // its failure.
    class RefusingWriter final : public XmlWriter {
    public:
        void OutputXMLString(std::shared_ptr<ValueVector>&, std::string& xml, std::string&, std::string&,
                             std::string& errorText) override {
            xml.clear();
            errorText = "the writer refuses";
        }
    };
    // The writer is registered under the writer component's id for as long as this object lives.
    const ScopedComponent writer(kXmlWriterProgId, std::function<std::shared_ptr<XmlWriter>()>(
                                                       [] { return std::make_shared<RefusingWriter>(); }));
    clsArapPlan plan;
    Page page;
    page.xml = "old";
    page.timeStamp = kZero;
    std::string props = AdminProps();
    // Called directly rather than through the Export helper, so the page can start with xml "old"
    // and bound kZero.
    page.ok = plan.Export(props, page.xml, 10, page.timeStamp, page.maxTimeStamp, page.error);
    EXPECT_FALSE(page.ok);
    EXPECT_EQ(page.xml, "");
    EXPECT_EQ(page.error, "the writer refuses");
    EXPECT_EQ(page.timeStamp, kZero);
}

// Reference records are kept for the thread's later calls on the same
// state; a writer that edits the customer and currency records it is
// given changes its own document only, never the next call's.
TEST_F(ClsArapPlanTest, AWriterEditingReferenceRecordsChangesNoOtherCall) {
    // Renames every customer and currency reference in the list it is given, then hands the list
    // to the writer CreateXmlWriter returns.
    class EditingWriter final : public XmlWriter {
    public:
        void OutputXMLString(std::shared_ptr<ValueVector>& list, std::string& xml, std::string& schemaPath,
                             std::string& rootName, std::string& errorText) override {
            for (const Variant& item : *list) {
                for (const char* key : {"FCustomer", "FCurrency"}) {
                    if (!item.AsRecord()->HasKey(key)) continue;
                    const auto reference = item.AsRecord()->GetValue(key).AsRecord();
                    reference->SetValue("Name", Variant("edited"));
                }
            }
            CreateXmlWriter()->OutputXMLString(list, xml, schemaPath, rootName, errorText);
        }
    };
    clsArapPlan plan;
    // The first call fills the cached references that the edited call later reuses.
    const Page before = Export(plan, 10, "");
    ASSERT_TRUE(before.ok) << before.error;
    ASSERT_NE(before.xml.find("<FCustomer>"), std::string::npos);
    {
        const ScopedComponent writer(kXmlWriterProgId, std::function<std::shared_ptr<XmlWriter>()>(
                                                           [] { return std::make_shared<EditingWriter>(); }));
        const Page edited = Export(plan, 10, "");
        ASSERT_TRUE(edited.ok) << edited.error;
        EXPECT_NE(edited.xml.find("<Name>edited</Name>"), std::string::npos);
    }
    const Page after = Export(plan, 10, "");
    ASSERT_TRUE(after.ok) << after.error;
    // The page after the edited call matches the page before it, so the writer's edits did not
    // reach the cached references.
    EXPECT_EQ(after.xml, before.xml);
}

// A first run counts how many statements a page of three takes. Then each statement from the first
// one after the gate is made to fail in turn, on a fresh object each time.
TEST_F(ClsArapPlanTest, FaultAtEveryStatementFailsCleanly) {
    RecordingScope recording;
    std::size_t total = 0;
    {
        clsArapPlan plan;
        ASSERT_TRUE(Export(plan, 3, "").ok);
        total = recording.Statements().size();
    }
    ASSERT_GT(total, 7u);
    // The loop starts at 5 because the gate's five statements come first.
    for (std::size_t failing = 5; failing < total; ++failing) {
        SCOPED_TRACE("failing statement " + std::to_string(failing));
        recording.Clear();
        recording.Log().failAt = failing;
        clsArapPlan plan;
        Page page = Export(plan, 3, "");
        EXPECT_FALSE(page.ok);
        // The bound keeps its passed value, the empty string, whichever statement fails.
        EXPECT_EQ(page.timeStamp, "");
        EXPECT_NE(page.error.find("错误号:" + std::to_string(kInjectedFault) + "\r\n错误源:" + kInjectedFaultSource),
                  std::string::npos)
            << page.error;
        // Only one close has been recorded by the time of the check, which runs while the plan
        // object is still alive.
        EXPECT_EQ(recording.Log().closeCalls, 1);
    }
}

}  // namespace
}  // namespace ovardx::testing
