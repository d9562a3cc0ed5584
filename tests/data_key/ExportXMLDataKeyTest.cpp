// clsDataKey.ExportXMLDataKey: statements, records, paging, refusals, faults.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ovardx/clsDataKey.h"
#include "tests/data_key/DataKeyTestSupport.h"
#include "tests/support/RecordingConnection.h"

namespace ovardx::testing {
namespace {

using ExportXMLDataKeyTest = DataKeyDatabaseTest;

TEST_F(ExportXMLDataKeyTest, SendsTheStatementsCharacterForCharacter) {
    const struct {
        std::int16_t billType;
        std::int32_t perCount;
        const char* maxStatement;
        const char* pageStatement;
    } cases[] = {
        {1, 100, "SELECT MAX(FTimeStamp) as FMT FROM COM_DataChange  WHERE FSystemFlag=2  AND FType=5 and FIfDelete=1  ",
         "SELECT TOP 100 * FROM COM_DataChange  WHERE FSystemFlag=2  AND FType=5 and FIfDelete=1  and "
         "(FTimeStamp>0x0000000000000000) ORDER BY FTimeStamp"},
        {2, 7, "SELECT MAX(FTimeStamp) as FMT FROM COM_DataChange  WHERE FSystemFlag=2  AND FType=15 and FIfDelete=1  ",
         "SELECT TOP 7 * FROM COM_DataChange  WHERE FSystemFlag=2  AND FType=15 and FIfDelete=1  and "
         "(FTimeStamp>0x0000000000000000) ORDER BY FTimeStamp"},
        {3, 0, "SELECT MAX(FTimeStamp) as FMT FROM COM_DataChange  WHERE FSystemFlag=2  AND FType=-1 and FIfDelete=1  ",
         "SELECT  * FROM COM_DataChange  WHERE FSystemFlag=2  AND FType=-1 and FIfDelete=1  and "
         "(FTimeStamp>0x0000000000000000) ORDER BY FTimeStamp"},
        {9, 100, "SELECT MAX(FTimeStamp) as FMT FROM COM_DataChange  WHERE FSystemFlag=2  AND FType=0 and FIfDelete=1  ",
         "SELECT TOP 100 * FROM COM_DataChange  WHERE FSystemFlag=2  AND FType=0 and FIfDelete=1  and "
         "(FTimeStamp>0x0000000000000000) ORDER BY FTimeStamp"},
    };
    // Each case uses a fresh object and a fresh recording, so statement indexes 5 and 6 always
    // point at the maximum query and the page query.
    for (const auto& c : cases) {
        SCOPED_TRACE("iBillType " + std::to_string(c.billType) + ", lPerCount " + std::to_string(c.perCount));
        RecordingScope recording;
        clsDataKey keys;  // new object: an unknown type compares FType with 0
        // An empty timestamp becomes the all-zero bound in the page statement. A page size of 0
        // drops the TOP clause, which leaves the two spaces seen in the third case's statement.
        ExportResult result = ExportKeys(keys, Props(), c.billType, c.perCount, "");
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(recording.Statements().size(), 7u);  // the gate's five, the maximum, the page
        EXPECT_EQ(recording.Statements()[5], c.maxStatement);
        EXPECT_EQ(recording.Statements()[6], c.pageStatement);
        // The connection is closed exactly once, even though two statements ran on it.
        EXPECT_EQ(recording.Log().closeCalls, 1);
    }
}

TEST_F(ExportXMLDataKeyTest, ExportsEveryDeletionOfEachKindWithItsRemark) {
    const struct {
        std::int16_t billType;
        const char* language;
        const char* remark;
        // Pointers to members pick, for each case, which summary count and which sample UUID to
        // check. A null sample pointer skips the UUID check.
        std::int64_t erp::DemoSummary::*count;
        std::string erp::DemoSummary::*sampleUuid;
    } cases[] = {
        {1, "chs", "收款单", &erp::DemoSummary::DeletedReceiveBills, &erp::DemoSummary::DeletedReceiveBillUuid},
        {1, "eng", "Receive bill", &erp::DemoSummary::DeletedReceiveBills, nullptr},
        {2, "chs", "预收单", &erp::DemoSummary::DeletedAdvanceReceipts, nullptr},
        {2, "eng", "Advance receipt bill", &erp::DemoSummary::DeletedAdvanceReceipts, nullptr},
        {3, "chs", "合同", &erp::DemoSummary::DeletedContracts, &erp::DemoSummary::DeletedContractUuid},
        {3, "eng", "Contract", &erp::DemoSummary::DeletedContracts, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("iBillType " + std::to_string(c.billType) + " in " + c.language);
        clsDataKey keys;
        // A page size of 0 means no TOP, so one call returns the whole log of that kind.
        ExportResult result = ExportKeys(keys, Props(c.language), c.billType, 0, "");
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.error, "");
        const std::vector<Key> exported = KeysOf(result.xml);
        // The exported count must equal the fixture's count for that kind, and the next line keeps
        // an empty export from passing vacuously.
        ASSERT_EQ(static_cast<std::int64_t>(exported.size()), summary_.*c.count);
        ASSERT_GT(exported.size(), 0u);
        std::set<std::string> uuids;
        for (const Key& key : exported) {
            EXPECT_EQ(key.remark, c.remark);
            uuids.insert(key.uuid);
        }
        if (c.sampleUuid) {
            EXPECT_EQ(uuids.count(summary_.*c.sampleUuid), 1u);
        }
        // The whole log in one page: its bound is the newest deletion.
        EXPECT_EQ(result.timeStamp, result.maxTimeStamp);
        // A non-zero bound proves that at least one row was read, because a kind with no rows
        // reports the zero bound.
        EXPECT_NE(result.timeStamp, kZero);
    }
}

TEST_F(ExportXMLDataKeyTest, PageBoundIsItsLastDeletionAndTheMaximumIgnoresThePage) {
    clsDataKey keys;
    ExportResult all = ExportKeys(keys, Props(), 1, 0, "");
    ASSERT_TRUE(all.ok) << all.error;
    const std::vector<Key> allKeys = KeysOf(all.xml);
    // At least three rows are needed, so that a page of two leaves something after it.
    ASSERT_GE(allKeys.size(), 3u);

    ExportResult first = ExportKeys(keys, Props(), 1, 2, "");
    ASSERT_TRUE(first.ok) << first.error;
    // The first page of two is the first two keys of the full export, in the same order, so paging
    // keeps the log's oldest-first order.
    EXPECT_EQ(KeysOf(first.xml), std::vector<Key>(allKeys.begin(), allKeys.begin() + 2));
    // The page's bound stops at its own last row, while the maximum is still computed over the
    // whole log rather than over the page.
    EXPECT_LT(first.timeStamp, all.maxTimeStamp);
    EXPECT_EQ(first.maxTimeStamp, all.maxTimeStamp);

    // After the newest deletion: an empty document and the zero bound.
    std::string xml, timeStamp = all.maxTimeStamp, maxTimeStamp = "0xFFFF", error;
    ASSERT_TRUE(keys.ExportXMLDataKey(Props(), 1, xml, 100, timeStamp, maxTimeStamp, error)) << error;
    EXPECT_EQ(timeStamp, kZero);
    EXPECT_EQ(maxTimeStamp, all.maxTimeStamp);
    EXPECT_TRUE(KeysOf(xml).empty());
}

// With no rows of FType 15, both the page bound and the maximum come back as the zero value, and
// the document holds no keys.
TEST_F(ExportXMLDataKeyTest, KindWithoutDeletionsGivesZeroTimestamps) {
    Sql("DELETE FROM COM_DataChange WHERE FType=15");
    clsDataKey keys;
    ExportResult result = ExportKeys(keys, Props(), 2, 100, "");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.timeStamp, kZero);
    EXPECT_EQ(result.maxTimeStamp, kZero);
    EXPECT_TRUE(KeysOf(result.xml).empty());
}

TEST_F(ExportXMLDataKeyTest, UnknownTypeKeepsTheKindOfThePreviousCall) {
    // A row of FType 0 is what a fresh object asks for when given the unknown type 9.
    Sql("INSERT INTO COM_DataChange (FSystemFlag, FType, FIfDelete, FChangedUUID) VALUES (2, 0, 1, 'TYPE-ZERO')");
    {
        clsDataKey keys;
        ExportResult result = ExportKeys(keys, Props(), 9, 0, "");
        ASSERT_TRUE(result.ok) << result.error;
        // On a fresh object, type 9 reads FType 0 and labels its key with the fallback remark.
        EXPECT_EQ(KeysOf(result.xml), (std::vector<Key>{{"未知类别", "TYPE-ZERO"}}));
    }
    clsDataKey keys;
    ExportResult advance = ExportKeys(keys, Props(), 2, 0, "");
    ASSERT_TRUE(advance.ok) << advance.error;
    // The same object, after exporting type 2, reuses that kind for type 9: same statement, same
    // rows, same remark.
    ExportResult unknown = ExportKeys(keys, Props(), 9, 0, "");
    ASSERT_TRUE(unknown.ok) << unknown.error;
    EXPECT_EQ(unknown.xml, advance.xml);
    EXPECT_EQ(KeysOf(unknown.xml).front().remark, "预收单");
}

// The server may hand the rows of an unordered page out in any order. Here
// the rows lie in the file in the reverse of their FTimeStamp order and no
// index orders them, so a page without ORDER BY would hold the newest rows
// and its bound would skip the older ones for good.
TEST_F(ExportXMLDataKeyTest, PagingThroughAnUnorderedLogDeliversEveryDeletionOnce) {
    // Without the index, the engine scans in file order, which here is the reverse of FTimeStamp
    // order.
    Sql("DROP INDEX ix_DataChange_Type");
    std::set<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        const std::string uuid = "OUT-OF-ORDER-" + std::to_string(i);
        // FIDs count down while each insert gets a higher FTimeStamp. For example, i=0 is FID
        // 900000 with the lowest new stamp, and i=19 is FID 899981 with the highest.
        Sql("INSERT INTO COM_DataChange (FID, FSystemFlag, FType, FIfDelete, FChangedUUID) VALUES (" +
            std::to_string(900000 - i) + ", 2, 5, 1, '" + uuid + "')");
        expected.insert(uuid);
    }
    clsDataKey keys;
    ExportResult all = ExportKeys(keys, Props(), 1, 0, "");
    ASSERT_TRUE(all.ok) << all.error;
    // Deletions already in the fixture are exported too, so they join the expected set.
    for (const Key& key : KeysOf(all.xml)) expected.insert(key.uuid);

    std::map<std::string, int> seen;
    std::string timeStamp;
    // The cap of 1000 calls ends the loop even if the bound never returns to zero.
    for (int call = 0; call < 1000; ++call) {
        ExportResult page = ExportKeys(keys, Props(), 1, 3, timeStamp);
        ASSERT_TRUE(page.ok) << page.error;
        // A zero bound means the page found no rows past the previous bound.
        if (page.timeStamp == kZero) break;
        // Each bound must be strictly greater than the last. On the first pass the empty string
        // compares lower than any bound.
        EXPECT_GT(page.timeStamp, timeStamp);
        for (const Key& key : KeysOf(page.xml)) ++seen[key.uuid];
        timeStamp = page.timeStamp;
    }
    EXPECT_EQ(seen.size(), expected.size());
    // Every expected UUID appears exactly once: none skipped by a jump in the bound, none repeated
    // across pages.
    for (const std::string& uuid : expected) EXPECT_EQ(seen[uuid], 1) << uuid;
}

TEST_F(ExportXMLDataKeyTest, MalformedTimestampIsRefusedBeforeAnyStatement) {
    // The bad values are a non-hex digit, plain SQL text, text with a closing parenthesis, and hex
    // digits without the 0x prefix.
    for (const char* bad : {"0x12G4", "1 or 1=1", "0x00) OR (1=1", "00FF"}) {
        SCOPED_TRACE(bad);
        RecordingScope recording;
        clsDataKey keys;
        ExportResult result = ExportKeys(keys, Props("eng"), 1, 100, bad);
        EXPECT_FALSE(result.ok);
        // On refusal the timestamp argument keeps the value passed in.
        EXPECT_EQ(result.timeStamp, bad);
        EXPECT_EQ(recording.Statements().size(), 5u);  // the gate's statements only
        // With the eng language the message is in English, error number 5, and quotes the rejected
        // value.
        EXPECT_EQ(result.error, "Error number:5\r\nError source:OVArDataExchange.clsDataKey.ExportXMLDataKey\r\n"
                                "Error description:Invalid timestamp '" +
                                    std::string(bad) +
                                    "': a timestamp is empty or 0x followed by 1 to 16 hexadecimal digits");
    }
}

// A user without the right is refused before any export work, and every output argument keeps its
// prior value.
TEST_F(ExportXMLDataKeyTest, RefusedUserLeavesEveryArgumentAsPassed) {
    clsDataKey keys;
    // The properties name the same database, but use the plain user, which the gate rejects.
    const std::string props = PropsFor(path_, erp::kPlainUserId);
    std::string xml = "old", timeStamp = "0x01", maxTimeStamp = "max", error;
    EXPECT_FALSE(keys.ExportXMLDataKey(props, 1, xml, 100, timeStamp, maxTimeStamp, error));
    EXPECT_EQ(xml, "old");
    EXPECT_EQ(timeStamp, "0x01");
    EXPECT_EQ(maxTimeStamp, "max");
    EXPECT_EQ(error, "当前连接用户没有授权通过 WebServices 进行数据处理!");
}

// Injects a failure into the maximum query (statement 5) and then into the page query (statement
// 6), after the gate's five statements succeed.
TEST_F(ExportXMLDataKeyTest, FaultAtEveryStatementFailsCleanly) {
    RecordingScope recording;
    for (std::size_t failing = 5; failing < 7; ++failing) {
        SCOPED_TRACE("failing statement " + std::to_string(failing));
        recording.Clear();
        recording.Log().failAt = failing;
        clsDataKey keys;
        // A valid non-zero timestamp, so the refusal path for malformed input is not what is
        // exercised here.
        ExportResult result = ExportKeys(keys, Props(), 1, 3, "0x0000000000000001");
        EXPECT_FALSE(result.ok);
        // A failed call leaves the caller's timestamp unchanged.
        EXPECT_EQ(result.timeStamp, "0x0000000000000001");
        // The error text is built from the injected fault's number and source, and from the
        // description naming the failing statement.
        EXPECT_EQ(result.error, "错误号:" + std::to_string(kInjectedFault) + "\r\n错误源:" + kInjectedFaultSource +
                                    "\r\n错误描述:statement " + std::to_string(failing) + " failed");
        EXPECT_EQ(recording.Log().closeCalls, 1);
        // The failing statement is recorded and nothing after it runs, and the connection is still
        // closed once.
        EXPECT_EQ(recording.Statements().size(), failing + 1);
    }
}

}  // namespace
}  // namespace ovardx::testing
