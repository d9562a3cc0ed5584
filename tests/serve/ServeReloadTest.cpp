// A configuration replaced while the service serves: keys rotated under
// clients that page, requests in progress finishing on the old keys, and a
// configuration that fails the start's checks leaving the running one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "erp/DemoDatabase.h"
#include "tests/concurrency/ContractDocuments.h"
#include "tests/serve/ServeTestSupport.h"
#include "tests/support/PageCap.h"
#include "tools/ovardx/serve/KeyHash.h"

namespace ovardx::testing {
namespace {

using json = nlohmann::json;
constexpr const char* kZero = "0x0000000000000000";
constexpr int kPer = 5;

class ServeReloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        erp::RegisterErpComponents();
        database_ = folder_.Path() / "demo.db";
        erp::CreateDemoDatabase(database_);
    }

    // The test configuration with one more key, "steady", for user 17.
    serve::ServeConfig ConfigWithSteadyKey() const {
        serve::ServeConfig config = TestConfig(database_);
        config.keys.push_back(serve::ApiKey{"steady", serve::HashKey(steadyKey_), erp::kWebServiceUserId, "eng"});
        return config;
    }

    TemporaryFolder folder_;
    std::filesystem::path database_;
    const std::string steadyKey_ = serve::NewKey();
};

httplib::Result GetPlan(httplib::Client& client, const std::string& key, const std::string& bound) {
    httplib::Params params{{"per-count", std::to_string(kPer)}};
    if (!bound.empty()) params.emplace("timestamp", bound);
    return client.Get("/v1/plan", params, {{"Authorization", "Bearer " + key}});
}

TEST_F(ServeReloadTest, KeysRotatedWhileClientsPageFailOnlyTheRetiredKeysRequests) {
    RunningService service(ConfigWithSteadyKey());
    const std::map<std::string, LibraryPage> expected = LibraryPlanPages(database_, erp::kWebServiceUserId, kPer);
    ASSERT_GT(expected.size(), 2u);
    const std::string retiredKey = KeyOf(erp::kWebServiceUserId);
    const std::string newKey = serve::NewKey();
    serve::ServeConfig rotated = ConfigWithSteadyKey();
    for (serve::ApiKey& key : rotated.keys)
        if (key.id == "user-17") key.hash = serve::HashKey(newKey);

    // Clients page until told to stop; the steady key's requests must all
    // succeed, the retired key's succeed until they are refused for good.
    std::atomic<bool> stop{false};
    std::atomic<int> steadyPages{0};
    std::mutex mutex;
    std::vector<std::string> faults;
    const auto fault = [&](std::string text) {
        std::lock_guard lock(mutex);
        faults.push_back(std::move(text));
    };
    const auto page = [&](const std::string& key, bool mayBeRetired, std::atomic<int>* counted) {
        httplib::Client client = service.Client();
        std::string bound;
        bool refused = false;
        for (int requests = 0; !stop && requests < kPageCap; ++requests) {
            const auto result = GetPlan(client, key, bound);
            if (!result) return fault("no answer: " + httplib::to_string(result.error()));
            if (mayBeRetired && result->status == 401) {
                refused = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (result->status != 200) return fault(std::to_string(result->status) + " " + result->body);
            if (refused) return fault("a retired key got in again");
            const LibraryPage& want = expected.at(bound);
            if (result->body != want.xml || result->get_header_value("Ovardx-TimeStamp") != want.next)
                return fault("page at " + bound + " differs from the library's");
            bound = want.next == kZero ? "" : want.next;
            if (counted != nullptr) ++*counted;
        }
    };
    std::vector<std::thread> clients;
    for (int i = 0; i < 3; ++i) clients.emplace_back(page, steadyKey_, false, &steadyPages);
    for (int i = 0; i < 2; ++i) clients.emplace_back(page, retiredKey, true, nullptr);

    // An import admitted with the retired key before the reload finishes on
    // the configuration it started with. The reload waits for the head to
    // have been read: admission happens on the server's own thread.
    const std::string document =
        NewContractsDocument(PropsFor(database_, erp::kWebServiceUserId), Numbers("HT-RELOAD", 2));
    ASSERT_TRUE(Eventually([&] { return steadyPages >= 10; }));
    ImportInFlight import(service.Port(), erp::kWebServiceUserId, document, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        service.Reload(rotated);
    });
    import.WaitUntilHalfSent();
    const httplib::Result imported = import.Answer();
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->status, 200) << imported->body;
    EXPECT_EQ(json::parse(imported->body)["saved"], 2);

    const int atReload = steadyPages;
    EXPECT_TRUE(Eventually([&] { return steadyPages >= atReload + 20; }));
    httplib::Client client = service.Client();
    EXPECT_EQ(GetPlan(client, retiredKey, "")->status, 401);
    EXPECT_EQ(GetPlan(client, newKey, "")->status, 200);
    stop = true;
    for (std::thread& each : clients) each.join();
    EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST_F(ServeReloadTest, AConfigurationThatFailsTheChecksLeavesTheRunningOne) {
    RunningService service(ConfigWithSteadyKey());
    httplib::Client client = service.Client();
    serve::ServeConfig unreachable = ConfigWithSteadyKey();
    unreachable.connectString = "Provider=SQLite;Data Source=" + (folder_.Path() / "no/such/folder.db").string();
    unreachable.keys.pop_back();
    EXPECT_THROW(service.Reload(unreachable), serve::ConfigError);
    EXPECT_EQ(GetPlan(client, steadyKey_, "")->status, 200);
    EXPECT_EQ(service.Config().keys.size(), 5u);
}

// Listening, TLS, the workers and the connection limits are set up once: a
// reload keeps them, says so, and applies the rest.
TEST_F(ServeReloadTest, WhatOnlyARestartChangesKeepsItsValueAndIsNamed) {
    RunningService service(ConfigWithSteadyKey());
    serve::ServeConfig next = ConfigWithSteadyKey();
    next.port = service.Port() + 1;
    next.workers = 3;
    next.maxPerCount = 2;
    service.Reload(next);
    EXPECT_EQ(service.Config().workers, 8);
    EXPECT_EQ(service.Config().port, 0);
    EXPECT_NE(service.Log().Text().find("reload: listen, workers changed; the running service keeps the old value "
                                        "until it is restarted"),
              std::string::npos)
        << service.Log().Text();
    httplib::Client client = service.Client();
    const auto result = client.Get("/v1/plan", {{"per-count", "3"}}, {{"Authorization", "Bearer " + steadyKey_}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400) << result->body;  // per-count beyond the new max-per-count
}

}  // namespace
}  // namespace ovardx::testing
