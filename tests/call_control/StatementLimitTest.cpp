/*
 * Runs exports and an import whose statements never end, and checks how each call is stopped. A
 * statement is stopped either by the call's time limit or by a cancellation token installed on the
 * thread. The limit comes from CommandTimeout in the property string, or else from the thread's
 * settings. Both ways fail the call as Unavailable and hand the time-stamp bound back unchanged.
 * Each endless call runs on its own thread, and Within bounds the wait, so a call that never stops
 * ends the test program instead of hanging it. A malformed CommandTimeout is refused as the
 * caller's error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "erp/DemoData.h"
#include "ovardx/CallControl.h"
#include "erp/ErpComponents.h"
#include "ovardx/clsArapPlan.h"
#include "ovardx/clsDataKey.h"
#include "ovardx/clsReceiveBill.h"
#include "registry/LibrarySettings.h"
#include "sqlite_backend/SqliteConnection.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx::testing {
namespace {

// A condition that never becomes true and never ends: it counts up without
// end, and the read-only guard admits it.
constexpr const char* kEndless =
    "IN (SELECT n FROM (WITH r(n) AS (SELECT 1 UNION ALL SELECT CAST(n AS INT) + 1 FROM r) "
    "SELECT n FROM r WHERE n < 0) AS x)";

// Lower time-stamp bound handed to each export; the tests check that a failed call hands it back
// unchanged.
constexpr const char* kBound = "0x0000000000000001";

struct Answer {
    bool ok = false;
    std::string timeStamp, error;
    CallFailure failure;
};

// Selects which exporter EndlessExport drives.
enum class Kind { Plan, Bill };

// One page of plan entries or receive bills under the endless condition,
// from kBound, on the calling thread.
Answer EndlessExport(Kind kind, std::string props) {
    Answer answer;
    answer.timeStamp = kBound;
    std::string xml, newest;
    if (kind == Kind::Plan) {
        clsArapPlan plan;
        // The plan takes its condition through the TSql filter on c.FID, and the bills through a
        // plain filter on FBillID. Both append kEndless to the column.
        plan.Filter(std::string("TSql=c.FID ") + kEndless);
        answer.ok = plan.Export(props, xml, 10, answer.timeStamp, newest, answer.error);
    } else {
        clsReceiveBill bills;
        bills.Filter(std::string("FBillID ") + kEndless);
        answer.ok = bills.Export(props, xml, 1, 10, answer.timeStamp, newest, answer.error);
    }
    // Read on the thread that made the call, since the failure record is per thread.
    answer.failure = LastCallFailure();
    return answer;
}

// Waits for a call on another thread, generously: a call that never ends
// fails the test instead of hanging it.
Answer Within(std::future<Answer>& call, std::chrono::seconds bound) {
    if (call.wait_for(bound) != std::future_status::ready) {
        ADD_FAILURE() << "the call did not end within " << bound.count() << " s";
        // A future from std::async blocks in its destructor until its thread ends. This thread
        // never ends, so aborting is the only way not to hang.
        std::abort();  // the thread cannot be joined; end the program
    }
    return call.get();
}

class StatementLimitTest : public DemoDatabaseSuite {};

TEST_F(StatementLimitTest, AnEndlessStatementFailsAtTheCallsLimitAndTheBoundStays) {
    for (const Kind kind : {Kind::Plan, Kind::Bill}) {
        SCOPED_TRACE(kind == Kind::Plan ? "plan TSql" : "bill filter");
        // CommandTimeout=1 gives each statement of this call a one-second limit.
        const std::string props = AdminProps("eng") + ";CommandTimeout=1";
        std::future<Answer> call = std::async(std::launch::async, EndlessExport, kind, props);
        const Answer answer = Within(call, std::chrono::seconds(60));
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.timeStamp, kBound);
        EXPECT_EQ(answer.failure.Kind, FailureKind::Unavailable);
        // 0x80040E31 read as a signed 32-bit number is 2147749425 - 4294967296 = -2147217871, the
        // number the error text must carry.
        EXPECT_EQ(answer.failure.Record.Number, static_cast<std::int32_t>(0x80040E31u));
        EXPECT_EQ(answer.failure.Record.Description, "The statement exceeded its time limit of 1 s (CommandTimeout)");
        EXPECT_NE(answer.error.find("-2147217871"), std::string::npos) << answer.error;
    }
}

TEST_F(StatementLimitTest, TheSettingsLimitAppliesWhenThePropertyStringSetsNone) {
    std::future<Answer> call = std::async(std::launch::async, [] {
        LibrarySettings settings = ThreadSettings();
        // Thread settings are per thread, so the limit is set inside the task that runs the
        // export. The property string here sets no CommandTimeout.
        settings.commandTimeoutSeconds = 1;
        SetThreadSettings(settings);
        return EndlessExport(Kind::Bill, AdminProps("eng"));
    });
    const Answer answer = Within(call, std::chrono::seconds(60));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.failure.Record.Description, "The statement exceeded its time limit of 1 s (CommandTimeout)");
}

TEST_F(StatementLimitTest, ACancelledTokenStopsARunningCall) {
    auto token = std::make_shared<CancellationToken>();
    std::promise<void> started;
    // The token is captured by value, so the worker holds its own reference. started is signalled
    // only after the token is installed on that thread.
    std::future<Answer> call = std::async(std::launch::async, [&, token] {
        SetThreadCancellation(token);
        started.set_value();
        // No time limit: only the token can stop it.
        return EndlessExport(Kind::Plan, AdminProps("eng") + ";CommandTimeout=0");
    });
    started.get_future().wait();
    // Gives the export time to reach its endless statement, so the cancel stops a running
    // statement rather than a call that has not yet begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    token->Cancel();
    const Answer answer = Within(call, std::chrono::seconds(30));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.timeStamp, kBound);
    EXPECT_EQ(answer.failure.Kind, FailureKind::Unavailable);
    EXPECT_EQ(answer.failure.Record.Description, "The call was cancelled");
}

TEST_F(StatementLimitTest, AMalformedLimitIsTheCallersError) {
    // Empty, negative, fractional, with a suffix, and 2147483647 + 1, one past the signed 32-bit
    // maximum. Each must be refused as Input, with the message quoting the value as given.
    for (const char* value : {"", "-1", "1.5", "30s", "2147483648"}) {
        SCOPED_TRACE(value);
        clsArapPlan plan;
        std::string props = AdminProps("eng") + ";CommandTimeout=" + value, xml, bound, newest, error;
        EXPECT_FALSE(plan.Export(props, xml, 10, bound, newest, error));
        EXPECT_EQ(LastCallFailure().Kind, FailureKind::Input);
        EXPECT_NE(error.find("'CommandTimeout' value '" + std::string(value) + "'"), std::string::npos) << error;
    }
}

// The business components' statements run under the call's limit too: a
// deletion whose trigger never ends fails at the limit, and the contract
// stays.
class ImportStatementLimitTest : public DemoDatabaseSuite {
protected:
    static void RunSql(std::string sql) {
        // Uses the Scripts policy to run the several statements of each script below in one call.
        sqlite::SqliteConnection writer(sqlite::SqliteConnection::Policy::Scripts);
        writer.ConnString("Provider=SQLite;Data Source=" + DatabasePath().string());
        writer.GetAnyRecordSet(sql);
        writer.CloseConn();
    }
};

TEST_F(ImportStatementLimitTest, AnEndlessStatementOfAComponentFailsTheImportAtTheLimit) {
    erp::RegisterErpComponents();
    // The trigger counts over a view that never yields a row and never ends. Any deletion from
    // t_RPContract therefore hangs inside the component's own statement.
    RunSql("CREATE VIEW endless AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
           "SELECT n FROM r WHERE n < 0;"
           "CREATE TRIGGER endless_delete AFTER DELETE ON t_RPContract BEGIN SELECT COUNT(*) FROM endless; END");
    const auto& contract = Summary().SampleContract;
    std::future<Answer> call = std::async(std::launch::async, [&] {
        Answer answer;
        clsDataKey keys;
        std::string props = AdminProps("eng") + ";CommandTimeout=1";
        answer.ok = keys.ImportXMLDataKey(props, 3, "<Delete><Record><UUID>" + contract.Uuid + "</UUID></Record></Delete>",
                                          answer.error);
        answer.failure = LastCallFailure();
        // Runs on the worker thread before it returns.
        erp::CloseErpDatabases();
        return answer;
    });
    const Answer answer = Within(call, std::chrono::seconds(60));
    // Removed as soon as the call has returned and before any expectation, so the endless trigger
    // is gone whatever the results.
    RunSql("DROP TRIGGER endless_delete; DROP VIEW endless");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.failure.Kind, FailureKind::Unavailable);
    EXPECT_NE(answer.failure.Record.Description.find("time limit of 1 s"), std::string::npos) << answer.error;
    // On a fresh connection the contract row is still there, so the failed deletion left no
    // change.
    sqlite::SqliteConnection reader;
    reader.ConnString("Provider=SQLite;Data Source=" + DatabasePath().string());
    std::string sql = "SELECT FContractID FROM t_RPContract WHERE FContractID=" + std::to_string(contract.Id);
    EXPECT_FALSE(reader.GetAnyRecordSet(sql)->Eof());
    reader.CloseConn();
}

}  // namespace
}  // namespace ovardx::testing
