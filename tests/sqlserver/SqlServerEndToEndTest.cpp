// The library against a real SQL Server (OVARDX_SQLSERVER_PROPS): the demo
// data written into it, then every export, the gate and the imports compared
// with the embedded database holding the same rows. Row versions are the
// server's own, so documents are compared with FModifyTime left out and the
// records of a page in order of their text (rows that share a row version
// have no order of their own).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include <sqlext.h>

#include "data_key/DeletionStatements.h"
#include "erp/DemoDatabase.h"
#include "erp/ErpComponents.h"
#include "erp/OdbcDemoTarget.h"
#include "erp/SqlServerDemoDatabase.h"
#include "odbc_backend/OdbcConnection.h"
#include "odbc_backend/OdbcSession.h"
#include "ovardx/clsContract.h"
#include "ovardx/clsDataKey.h"
#include "sqlite_backend/SqliteConnection.h"
#include "tests/odbc/ExportKinds.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx::testing {
namespace {

// The sentinel of tests/CMakeLists.txt: ctest reports the test as skipped.
constexpr const char* kNoServer =
    "OVARDX-NO-TEST-IS-SKIPPED: OVARDX_SQLSERVER_PROPS names no SQL Server database; set it to a property string "
    "whose ConnectString names a scratch database to run the sqlserver tests";

std::string ServerConnectString() {
    const char* props = std::getenv("OVARDX_SQLSERVER_PROPS");
    return props == nullptr || *props == '\0' ? std::string() : erp::ConnectStringOf(props);
}

std::string ServerProps(int user, const std::string& language = "chs") {
    return "ConnectString={" + ServerConnectString() + "};UserID=" + std::to_string(user) +
           ";Setuptype=standard;Language=" + language;
}

// A page's records without their row versions, in order of their text.
std::vector<std::string> Records(const std::string& xml) {
    static const std::regex kVersion("<FModifyTime>[0-9A-F]*</FModifyTime>");
    const std::string masked = std::regex_replace(xml, kVersion, "");
    std::vector<std::string> records;
    for (std::size_t at = masked.find("<Record>"); at != std::string::npos;) {
        const std::size_t end = masked.find("</Record>", at);
        records.push_back(masked.substr(at, end - at));
        at = masked.find("<Record>", end);
    }
    std::sort(records.begin(), records.end());
    return records;
}

void ExpectSameDocuments(const std::vector<Page>& embedded, const std::vector<Page>& server) {
    ASSERT_EQ(embedded.size(), server.size());
    for (std::size_t i = 0; i < embedded.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_TRUE(server[i].answered) << server[i].error;
        EXPECT_EQ(Records(embedded[i].xml), Records(server[i].xml));
        EXPECT_EQ(embedded[i].timeStamp == "0x0000000000000000", server[i].timeStamp == "0x0000000000000000");
    }
}

class SqlServerEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (ServerConnectString().empty()) return;
        erp::RegisterErpComponents();
        static TemporaryFolder* folder = new TemporaryFolder();
        embedded_ = folder->Path() / "embedded.db";
        summary_ = erp::CreateDemoDatabase(embedded_, 1, 1, true);
        erp::CreateSqlServerDemoDatabase(ServerConnectString(), 1, 1, true);
    }
    void SetUp() override {
        if (ServerConnectString().empty()) GTEST_SKIP() << kNoServer;
    }

    static std::filesystem::path embedded_;
    static erp::DemoSummary summary_;
};

std::filesystem::path SqlServerEndToEndTest::embedded_;
erp::DemoSummary SqlServerEndToEndTest::summary_;

TEST_F(SqlServerEndToEndTest, EveryExportPagesToTheEndAsOnTheEmbeddedDatabase) {
    for (const ExportKind& kind : ExportKinds()) {
        for (const int perCount : {3, 0}) {
            SCOPED_TRACE(kind.name + ", " + std::to_string(perCount) + " per page");
            ExpectSameDocuments(AllPages(kind, PropsFor(embedded_, erp::kWebServiceUserId, "eng"), perCount),
                                AllPages(kind, ServerProps(erp::kWebServiceUserId, "eng"), perCount));
        }
    }
}

TEST_F(SqlServerEndToEndTest, TheGateAnswersAsOnTheEmbeddedDatabase) {
    const ExportKind& plan = ExportKinds().front();
    for (const int user : {erp::kAdministratorUserId, erp::kWebServiceUserId, erp::kForbiddenAdministratorId,
                           erp::kPlainUserId, 999}) {
        SCOPED_TRACE("user " + std::to_string(user));
        const Page embedded = plan.call(PropsFor(embedded_, user), 3, "");
        const Page server = plan.call(ServerProps(user), 3, "");
        EXPECT_EQ(embedded.answered, server.answered);
        EXPECT_EQ(embedded.error, server.error);
    }
}

TEST_F(SqlServerEndToEndTest, MinActiveRowVersionFollowsTransactionsInFlight) {
    odbc::OdbcConnection connection;
    connection.ConnString(ServerConnectString());
    std::string newest = "SELECT MAX(FTimeStamp) AS v FROM COM_DataChange";
    const Bytes committed = connection.GetAnyRecordSet(newest)->Value("v").AsBytes();
    const std::optional<Bytes> idle = connection.MinActiveRowVersion();
    ASSERT_TRUE(idle.has_value());
    EXPECT_EQ(idle->size(), 8u);
    EXPECT_GT(*idle, committed);
    connection.CloseConn();
    {
        // A writer holds a row version in an open transaction.
        erp::OdbcDemoTarget writer(ServerConnectString());
        writer.Execute("INSERT INTO COM_DataChange (FSystemFlag, FType, FIfDelete, FChangedUUID) "
                       "VALUES (9, 9, 0, N'in flight')");
        const std::optional<Bytes> held = connection.MinActiveRowVersion();
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(*held, *idle);
        connection.CloseConn();
    }  // rolled back
}

// The server receives the statement's template once and each bound with
// its column's type: int and binary(8), as FType and FTimeStamp are.
TEST_F(SqlServerEndToEndTest, AStatementIsPreparedOnceWithTypedParameters) {
    odbc::OdbcConnection server;
    server.ConnString(ServerConnectString());
    sqlite::SqliteConnection embedded;
    embedded.ConnString("Provider=SQLite;Data Source=" + embedded_.string());
    const std::uint64_t before = odbc::PrepareCount();
    // Row versions are the server's own: the values that change are the kinds.
    for (const std::int16_t changeType : {1, 2}) {
        SCOPED_TRACE(changeType);
        const Query query = DeletionPageStatement(changeType, 0, "0x0000000000000000");
        EXPECT_EQ(server.Run(query)->RecordCount(), embedded.Run(query)->RecordCount());
        using Bound = odbc::Session::BoundType;
        ASSERT_NE(server.ActiveSession(), nullptr);
        EXPECT_EQ(server.ActiveSession()->LastBoundTypes(), (std::vector<Bound>{{SQL_INTEGER, 10}, {SQL_BINARY, 8}}));
    }
    EXPECT_EQ(odbc::PrepareCount() - before, 1u);
}

// On a server the ERP's own components save and delete (the stand-ins write
// to the embedded database only); what runs on the server is every lookup.
TEST_F(SqlServerEndToEndTest, ImportsLookUpOnTheServer) {
    const Page contracts = ExportKinds()[3].call(PropsFor(embedded_, erp::kAdministratorUserId), 0, "");
    ASSERT_TRUE(contracts.answered) << contracts.error;
    for (const bool byUuid : {true, false}) {
        SCOPED_TRACE(byUuid ? "by UUID" : "by number");
        std::string props = ServerProps(erp::kAdministratorUserId);
        std::string error;
        clsContract importer;
        importer.CheckByUUID(byUuid);
        importer.AddNewOnly(true);  // every contract exists: each is found and skipped
        EXPECT_TRUE(importer.Import(props, contracts.xml, error)) << error;
    }
    std::string props = ServerProps(erp::kAdministratorUserId);
    std::string error;
    clsDataKey keys;
    EXPECT_TRUE(keys.ImportXMLDataKey(props, 1, "<Delete><Record><UUID>{NO-SUCH-BILL}</UUID></Record></Delete>", error))
        << error;
}

}  // namespace
}  // namespace ovardx::testing
