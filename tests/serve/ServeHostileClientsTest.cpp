// Clients that hold connections without finishing a request: slow heads,
// idle connections, idle keep-alives, more connections than the caps. None
// of them may keep a normal client from being answered, and each is closed
// once its deadline passes. The bounds below are for liveness only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "erp/DemoData.h"
#include "erp/ErpComponents.h"
#include "tests/serve/RawConnection.h"
#include "tests/serve/ServeTestSupport.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ServeHostileClientsTest : public ::testing::Test {
protected:
    void SetUp() override {
        erp::RegisterErpComponents();
        path_ = folder_.Path() / "demo.db";
        erp::CreateDemoDatabase(path_);
    }
    // Short deadlines so that the test sees them pass.
    serve::ServeConfig Config() const {
        serve::ServeConfig config = TestConfig(path_);
        config.headTimeoutSeconds = 2;
        config.keepAliveSeconds = 2;
        config.maxConnectionsPerAddress = 1000;
        return config;
    }
    // A health check from a fresh client that gives up after 5 s.
    static int Health(const RunningService& service) {
        auto client = service.Client();
        client.set_connection_timeout(5, 0);
        client.set_read_timeout(5, 0);
        const auto result = client.Get("/v1/health");
        return result ? result->status : -1;
    }

    TemporaryFolder folder_;
    std::filesystem::path path_;
};

// More slow clients than workers, each sending its head a byte at a time:
// the service answers others meanwhile and closes them at the head deadline
// although every one of them keeps sending.
TEST_F(ServeHostileClientsTest, SlowHeadsHoldNoWorkerAndCloseAtTheHeadDeadline) {
    RunningService service(Config());
    ASSERT_EQ(service.Config().workers, 8);
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 12; ++i) slow.push_back(std::make_unique<RawConnection>(service.Port()));
    const std::string head = RawGet("/v1/health");
    std::atomic<bool> done{false};
    std::vector<std::atomic<bool>> gone(slow.size());
    std::thread trickle([&] {
        for (std::size_t at = 0; !done && at < head.size() - 2; ++at) {
            for (std::size_t i = 0; i < slow.size(); ++i)
                if (!gone[i] && !slow[i]->Send(head.substr(at, 1))) gone[i] = true;
            std::this_thread::sleep_for(200ms);
        }
    });
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Health(service), 200);
    for (auto& connection : slow) EXPECT_TRUE(connection->ClosedWithin(15s));
    done = true;
    trickle.join();
    EXPECT_TRUE(Eventually([&] { return service.Service().OpenConnections() == 0; }));
    EXPECT_EQ(Health(service), 200);
}

// Hundreds of connections that send nothing, and keep-alive connections
// that idle after one request: a normal request is answered, the idle ones
// are closed at their deadlines and nothing stays held.
TEST_F(ServeHostileClientsTest, IdleConnectionsAndKeepAlivesAreClosedAndHoldNothing) {
    RunningService service(Config());
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 500; ++i) idle.push_back(std::make_unique<RawConnection>(service.Port()));
    std::vector<std::unique_ptr<RawConnection>> keptAlive;
    for (int i = 0; i < 50; ++i) {
        keptAlive.push_back(std::make_unique<RawConnection>(service.Port()));
        ASSERT_TRUE(keptAlive.back()->Send(RawGet("/v1/health")));
        const auto answers = keptAlive.back()->ReadAnswers(1, 10s);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, 200);
    }
    EXPECT_EQ(Health(service), 200);
    for (auto& connection : keptAlive) EXPECT_TRUE(connection->ClosedWithin(15s));
    for (auto& connection : idle) EXPECT_TRUE(connection->ClosedWithin(15s));
    EXPECT_TRUE(Eventually([&] { return service.Service().OpenConnections() == 0; }));
    EXPECT_EQ(service.Service().RequestsInWorkers(), 0);
}

// Beyond the caps a connection is answered 503 and closed; once the holders
// leave, new connections are served again. 127.0.0.2 and .3 are other
// client addresses on the loopback.
TEST_F(ServeHostileClientsTest, ConnectionCapsRefuseCleanlyAndFreeUpWhenTheHoldersLeave) {
    serve::ServeConfig config = Config();
    config.headTimeoutSeconds = 60;  // the holders stay until the test lets them go
    config.maxConnectionsPerAddress = 20;
    config.maxConnections = 30;
    RunningService service(config);
    const auto refused = [&](const std::string& from) {
        RawConnection over(service.Port(), from);
        over.Send(RawGet("/v1/health"));
        const auto answers = over.ReadAnswers(1, 10s);
        return answers.size() == 1 && answers[0].status == 503 && answers[0].HasHeader("Retry-After: 1") &&
               over.ClosedWithin(10s);
    };
    std::vector<std::unique_ptr<RawConnection>> holders;
    for (int i = 0; i < 20; ++i) holders.push_back(std::make_unique<RawConnection>(service.Port()));
    ASSERT_TRUE(Eventually([&] { return service.Service().OpenConnections() == 20; }));
    EXPECT_TRUE(refused("127.0.0.1")) << "over the cap per address";

    for (int i = 0; i < 10; ++i) holders.push_back(std::make_unique<RawConnection>(service.Port(), "127.0.0.2"));
    ASSERT_TRUE(Eventually([&] { return service.Service().OpenConnections() == 30; }));
    EXPECT_TRUE(refused("127.0.0.3")) << "over the cap in total";

    holders.clear();
    EXPECT_TRUE(Eventually([&] { return service.Service().OpenConnections() == 0; }));
    EXPECT_EQ(Health(service), 200);
    RawConnection again(service.Port(), "127.0.0.3");
    ASSERT_TRUE(again.Send(RawGet("/v1/health")));
    const auto answers = again.ReadAnswers(1, 10s);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 200);
}

}  // namespace
}  // namespace ovardx::testing
