// Page requests that wait (wait=SECONDS) for a change instead of answering
// an empty page at once: they answer soon after another connection writes,
// answer the empty page when their time is up, hold no worker while they
// wait, and end when the client leaves or the service stops.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sqlite_backend/SqliteHandle.h"
#include "tests/serve/ServeTestSupport.h"
#include "tools/ovardx/serve/HttpServer.h"
#include "tools/ovardx/serve/WorkerPool.h"

namespace ovardx::testing {
namespace {

using Clock = std::chrono::steady_clock;
// The end bound: a page that carries it has nothing after it.
constexpr const char* kZero = "0x0000000000000000";
constexpr int kUser = 17;

// The tests share one running service (service_) and its database at DatabasePath().
class ServeLongPollTest : public RunningServiceSuite {
protected:
    // The newest bound of a page endpoint: asked for from there, its page is empty.
    static std::string NewestBound(const std::string& path, httplib::Params params = {}) {
        params.emplace("per-count", "1");
        const auto page = service_->Client().Get(path, params, BearerOf(kUser));
        EXPECT_TRUE(page && page->status == 200);
        return page ? page->get_header_value("Ovardx-MaxTimeStamp") : "";
    }

    // A page request on its own thread, with its own client.
    static std::future<httplib::Result> Ask(int port, const std::string& path, httplib::Params params,
                                            int readTimeoutSeconds = 90) {
        // The lambda copies its arguments, because it runs after Ask has returned. Each request
        // gets its own connection. The 90-second default read timeout is longer than any wait
        // asked for here.
        return std::async(std::launch::async, [=] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(readTimeoutSeconds, 0);
            return client.Get(path, params, BearerOf(kUser));
        });
    }

    // Appends a dot to the name of the lowest-id contract. This is a real change that waiting
    // contract requests from the newest bound must deliver.
    static void TouchFirstContract() {
        sqlite::Database db = sqlite::Database::Open(DatabasePath().string(), sqlite::OpenMode::ReadWrite);
        db.Exec("UPDATE t_RPContract SET FContractName=FContractName || '.'"
                " WHERE FContractID=(SELECT MIN(FContractID) FROM t_RPContract WHERE FRP=1 AND FSystemType=1)");
    }
};

// Twelve requests wait, more than the eight workers. While they wait, health and plan requests are
// still answered, and one write then ends all the waits within seconds.
TEST_F(ServeLongPollTest, WaitingRequestsAnswerSoonAfterAChangeAndHoldNoWorker) {
    const std::string bound = NewestBound("/v1/contracts");
    // More waiting requests than the service has workers (8).
    constexpr int kWaiting = 12;
    std::vector<std::future<httplib::Result>> waiting;
    for (int i = 0; i < kWaiting; ++i)
        waiting.push_back(Ask(service_->Port(), "/v1/contracts", {{"timestamp", bound}, {"wait", "30"}}));
    // Eventually polls. Two of the twelve are allowed to be still on their way.
    ASSERT_TRUE(Eventually([] { return service_->Service().WaitingRequests() >= kWaiting - 2; }));

    const auto health = service_->Client().Get("/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    const auto other = service_->Client().Get("/v1/plan", {{"per-count", "1"}}, BearerOf(kUser));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);

    const auto written = Clock::now();
    TouchFirstContract();
    for (auto& each : waiting) {
        const httplib::Result page = each.get();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200) << page->body;
        // A bound other than the end bound, together with a contract in the body, shows that each
        // request got the touched contract.
        EXPECT_NE(page->get_header_value("Ovardx-TimeStamp"), kZero);
        EXPECT_NE(page->body.find("<ContractNo>"), std::string::npos);
    }
    // Well before their 30 s: the change ended the wait (a generous bound).
    EXPECT_LT(Clock::now() - written, std::chrono::seconds(10));
    EXPECT_TRUE(Eventually([] { return service_->Service().WaitingRequests() == 0; }));
}

// Each endpoint, with the parameters it needs, is asked from its newest bound with wait=1. It must
// hold for about a second and then answer the empty end page. The loop after that shows wait
// values that are refused.
TEST_F(ServeLongPollTest, EveryPageEndpointAnswersTheEmptyPageWhenTheTimeIsUp) {
    const struct {
        const char* path;
        httplib::Params params;
    } endpoints[] = {
        {"/v1/plan", {}},
        {"/v1/bills", {}},
        {"/v1/contracts", {{"rp", "0"}}},
        {"/v1/deletions", {{"bill-type", "1"}}},
    };
    for (const auto& endpoint : endpoints) {
        SCOPED_TRACE(endpoint.path);
        httplib::Params params = endpoint.params;
        params.emplace("timestamp", NewestBound(endpoint.path, endpoint.params));
        params.emplace("wait", "1");
        const auto asked = Clock::now();
        const auto page = service_->Client().Get(endpoint.path, params, BearerOf(kUser));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200) << page->body;
        EXPECT_EQ(page->get_header_value("Ovardx-TimeStamp"), kZero);
        // 900 ms rather than 1 s leaves room for clock granularity.
        EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(900));  // it did wait
    }
    // Above 60, negative, not a number and fractional are each refused. Waits of 60 are accepted
    // in the tests below.
    for (const char* wait : {"61", "-1", "x", "1.5"}) {
        const auto refused = service_->Client().Get("/v1/plan", {{"wait", wait}}, BearerOf(kUser));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << wait;
    }
}

TEST_F(ServeLongPollTest, AClientThatLeavesEndsItsWait) {
    // The client's one-second read timeout is far shorter than the 60-second wait, so the client
    // gives up first.
    auto gone = Ask(service_->Port(), "/v1/plan", {{"timestamp", NewestBound("/v1/plan")}, {"wait", "60"}}, 1);
    EXPECT_FALSE(gone.get());  // its read timed out: the client closed
    // After the client leaves, the wait must be dropped and no worker left busy.
    EXPECT_TRUE(Eventually([] {
        return service_->Service().WaitingRequests() == 0 && service_->Service().RequestsInWorkers() == 0;
    }));
}

TEST_F(ServeLongPollTest, StoppingTheServiceAnswersWaitingRequestsAtOnce) {
    // A service of its own, so stopping it leaves the suite's shared service running.
    RunningService own(TestConfig(DatabasePath()));
    auto waiting = Ask(own.Port(), "/v1/plan", {{"timestamp", NewestBound("/v1/plan")}, {"wait", "60"}});
    ASSERT_TRUE(Eventually([&own] { return own.Service().WaitingRequests() == 1; }));
    const auto stopped = Clock::now();
    own.Stop();
    const httplib::Result page = waiting.get();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Ovardx-TimeStamp"), kZero);
    EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(30));  // not its 60 s
}

// An application whose every answer may wait 30 s: what the server does
// with waiting requests, apart from any endpoint.
class AlwaysWaits final : public serve::HttpApplication {
public:
    // Admits every request with a default Admission.
    Admission Admit(const serve::HttpRequest&, serve::HttpResponse&) override { return {}; }
    void Serve(const serve::HttpRequest&, const std::shared_ptr<void>&, serve::HttpResponse& answer) override {
        answer.SetContent("nothing yet", "text/plain");
        // Setting repeatUntil 30 seconds ahead makes the server hold every answer as a waiting
        // request.
        answer.repeatUntil = Clock::now() + std::chrono::seconds(30);
    }
    void Refusal(serve::HttpResponse& answer, int status, std::string_view message) override {
        answer.status = status;
        answer.SetContent(std::string(message), "text/plain");
    }
    void Answered(const serve::HttpRequest&, const std::shared_ptr<void>&, const serve::HttpResponse&) override {}
};

// With maxWaiting 1, the first request is held. The second, beyond the cap, is sent at once with
// its body as it stands, and the waiting count stays at 1. Stop then answers the held one.
TEST(ServeWaitCapTest, BeyondTheCapAnAnswerIsSentAsItIs) {
    AlwaysWaits application;
    serve::WorkerPool workers(2, 16);
    serve::ServerSettings settings;
    settings.maxWaiting = 1;
    settings.drainTimeout = std::chrono::seconds(1);
    serve::HttpServer server(settings, application, workers);
    // Bind gives the port before the workers start and the loop runs.
    const int port = server.Bind();
    workers.Start();
    std::thread loop([&server] { server.Run(); });

    auto held = std::async(std::launch::async, [port] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60, 0);
        return client.Get("/");
    });
    ASSERT_TRUE(Eventually([&server] { return server.WaitingRequests() == 1; }));
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(20, 0);
    const auto asked = Clock::now();
    const auto beyond = client.Get("/");
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->body, "nothing yet");
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(20));  // not its 30 s
    EXPECT_EQ(server.WaitingRequests(), 1);

    server.Stop();  // answers the held one
    const auto first = held.get();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, "nothing yet");
    // Run returns after Stop. The workers are shut down last, once the loop no longer hands them
    // work.
    loop.join();
    workers.Shutdown();
}

}  // namespace
}  // namespace ovardx::testing
