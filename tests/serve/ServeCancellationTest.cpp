// A request's work is cancelled when its client goes away, and at shutdown
// once the drain timeout has passed. The ERP's bill component is replaced
// by one that works until the thread's cancellation token says stop, so
// that only the service's side is under test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <thread>

#include "erp/DemoData.h"
#include "erp/ErpComponents.h"
#include "ovardx/BusinessComponents.h"
#include "ovardx/CallControl.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/Error.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/serve/RawConnection.h"
#include "tests/serve/ServeTestSupport.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the endless component saw, shared by every instance the registry makes.
struct EndlessWork {
    std::atomic<int> entered{0};
    std::atomic<int> cancelled{0};
};

// Deletes nothing: waits until its thread's token is cancelled (at most 30 s),
// then fails as a cancelled call does.
class EndlessBillUpdater final : public BillUpdater {
public:
    explicit EndlessBillUpdater(std::shared_ptr<EndlessWork> work) : work_(std::move(work)) {}
    void DeleteReceiveBill(std::string&, std::int32_t&, bool&, std::int16_t) override {
        ++work_->entered;
        const auto token = ThreadCancellation();
        for (const auto end = Clock::now() + 30s; Clock::now() < end; std::this_thread::sleep_for(5ms)) {
            if (token && token->Cancelled()) {
                ++work_->cancelled;
                Raise(errnum::kApplicationError, "EndlessBillUpdater", "cancelled", FailureKind::Unavailable);
            }
        }
        Raise(errnum::kApplicationError, "EndlessBillUpdater", "never cancelled");
    }

private:
    std::shared_ptr<EndlessWork> work_;
};

class ServeCancellationTest : public ::testing::Test {
protected:
    void SetUp() override {
        erp::RegisterErpComponents();
        path_ = folder_.Path() / "demo.db";
        erp::CreateDemoDatabase(path_);
        endless_.emplace(kBillUpdaterProgId, std::function<std::shared_ptr<BillUpdater>()>([work = work_] {
                             return std::make_shared<EndlessBillUpdater>(work);
                         }));
        sqlite::Database db = sqlite::Database::Open(path_.string(), sqlite::OpenMode::ReadOnly);
        sqlite::Statement bill(db, "SELECT UUID FROM t_RP_NewReceiveBill WHERE FRP=1 AND FPre=0 LIMIT 1");
        ASSERT_TRUE(bill.Step());
        const std::string document = "<Delete><Record><UUID>" + bill.ColumnText(0) + "</UUID></Record></Delete>";
        request_ = "POST /v1/deletions?bill-type=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                   KeyOf(erp::kWebServiceUserId) + "\r\nContent-Length: " + std::to_string(document.size()) +
                   "\r\n\r\n" + document;
    }

    TemporaryFolder folder_;
    std::filesystem::path path_;
    std::shared_ptr<EndlessWork> work_ = std::make_shared<EndlessWork>();
    std::optional<ScopedComponent> endless_;
    std::string request_;
};

TEST_F(ServeCancellationTest, AClientThatLeavesCancelsItsRequestAndLeavesNoBusyWorker) {
    RunningService service(TestConfig(path_));
    {
        RawConnection client(service.Port());
        ASSERT_TRUE(client.Send(request_));
        ASSERT_TRUE(Eventually([&] { return work_->entered == 1; }));
        EXPECT_EQ(service.Service().RequestsInWorkers(), 1);
    }
    EXPECT_TRUE(Eventually([&] { return work_->cancelled == 1; }));
    EXPECT_TRUE(Eventually([&] { return service.Service().RequestsInWorkers() == 0; }));
    EXPECT_TRUE(Eventually([&] { return service.Service().OpenConnections() == 0; }));
}

// Stop lets the request run for the drain timeout, then cancels it; the
// client is answered 503 and the service stops.
TEST_F(ServeCancellationTest, StopCancelsWhatStillRunsAfterTheDrainTimeout) {
    serve::ServeConfig config = TestConfig(path_);
    config.drainTimeoutSeconds = 1;
    RunningService service(config);
    RawConnection client(service.Port());
    ASSERT_TRUE(client.Send(request_));
    ASSERT_TRUE(Eventually([&] { return work_->entered == 1; }));
    std::thread stopper([&] { service.Stop(); });
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(work_->cancelled, 0) << "cancelled before the drain timeout";
    const auto answers = client.ReadAnswers(1, 20s);
    stopper.join();
    EXPECT_EQ(work_->cancelled, 1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 503) << answers[0].body;
    EXPECT_TRUE(answers[0].HasHeader("Connection: close"));
}

// While a request keeps a stopping service draining, a readiness probe is
// never told it is ready: the listener is closed (the probe cannot connect)
// or, on a connection that got in, the answer is 503.
TEST_F(ServeCancellationTest, ReadyIsNotAnsweredWhileDraining) {
    serve::ServeConfig config = TestConfig(path_);
    config.drainTimeoutSeconds = 5;
    RunningService service(config);
    const auto before = service.Client().Get("/v1/ready");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->status, 200) << before->body;

    RawConnection client(service.Port());
    ASSERT_TRUE(client.Send(request_));
    ASSERT_TRUE(Eventually([&] { return work_->entered == 1; }));
    std::thread stopper([&] { service.Stop(); });
    ASSERT_TRUE(Eventually([&] { return service.Service().Draining(); }));
    const auto during = service.Client().Get("/v1/ready");
    EXPECT_GT(service.Service().RequestsInWorkers(), 0) << "the probe came after the drain";
    stopper.join();
    if (during) {
        EXPECT_EQ(during->status, 503) << during->body;
    }
}

// A bill filter the read-only guard admits and that never ends: it counts
// up without end.
constexpr const char* kEndlessFilter =
    "FBillID IN (SELECT n FROM (WITH r(n) AS (SELECT 1 UNION ALL SELECT CAST(n AS INT) + 1 FROM r) "
    "SELECT n FROM r WHERE n < 0) AS x)";

std::string BillsRequest() {
    return RawGet("/v1/bills?pre=0", "Authorization: Bearer " + KeyOf(erp::kWebServiceUserId) + "\r\n");
}

// The library's own statement, stopped by the token when its client leaves
// (well before its 30 s time limit would stop it).
TEST_F(ServeCancellationTest, AClientThatLeavesStopsItsStatement) {
    serve::ServeConfig config = TestConfig(path_);
    config.billFilter = kEndlessFilter;
    RunningService service(config);
    {
        RawConnection client(service.Port());
        ASSERT_TRUE(client.Send(BillsRequest()));
        ASSERT_TRUE(Eventually([&] { return service.Service().RequestsInWorkers() == 1; }));
        std::this_thread::sleep_for(200ms);
    }
    const auto left = Clock::now();
    EXPECT_TRUE(Eventually([&] { return service.Service().RequestsInWorkers() == 0; }));
    EXPECT_LT(Clock::now() - left, 20s);
}

// A statement over command-timeout: the server's failure, 503 with
// Retry-After, naming no path.
TEST_F(ServeCancellationTest, AStatementOverItsTimeLimitIsAnswered503) {
    serve::ServeConfig config = TestConfig(path_);
    config.billFilter = kEndlessFilter;
    config.commandTimeoutSeconds = 1;
    RunningService service(config);
    RawConnection client(service.Port());
    ASSERT_TRUE(client.Send(BillsRequest()));
    const auto answers = client.ReadAnswers(1, 20s);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 503) << answers[0].body;
    EXPECT_TRUE(answers[0].HasHeader("Retry-After: 1"));
    EXPECT_NE(answers[0].body.find("time limit"), std::string::npos) << answers[0].body;
    EXPECT_EQ(answers[0].body.find(path_.string()), std::string::npos) << answers[0].body;
}

}  // namespace
}  // namespace ovardx::testing
