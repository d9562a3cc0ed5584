// Many clients at once over HTTP: sixteen clients paging and importing on
// one database with eight workers, and a shutdown while a request is in
// flight.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "erp/DemoDatabase.h"
#include "erp/ErpComponents.h"
#include "ovardx/clsArapPlan.h"
#include "ovardx/clsReceiveBill.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/concurrency/ContractDocuments.h"
#include "tests/serve/ServeTestSupport.h"
#include "tests/support/DemoDatabaseFixture.h"
#include "tests/support/PageCap.h"

namespace ovardx::testing {
namespace {

using json = nlohmann::json;
// The bound that marks the last page: every paging loop in this file, whether it calls the library
// or goes over HTTP, stops as soon as it is handed this value.
constexpr const char* kZero = "0x0000000000000000";

// Each test gets a fresh demo database in its own temporary folder. props_ carries the web-service
// user's properties, so library calls made directly here act as that user does through HTTP.
class ServeLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        erp::RegisterErpComponents();
        path_ = folder_.Path() / "demo.db";
        erp::CreateDemoDatabase(path_);
        props_ = PropsFor(path_, erp::kWebServiceUserId, "eng");
    }
    // Opens a new read-only connection on every call, so it sees what the service has committed.
    // It returns column 0 of the first row, which suits the single-value COUNT queries passed to
    // it.
    std::int64_t Count(const std::string& sql) const {
        sqlite::Database db = sqlite::Database::Open(path_.string(), sqlite::OpenMode::ReadOnly);
        sqlite::Statement statement(db, sql);
        statement.Step();
        return statement.ColumnInt64(0);
    }

    TemporaryFolder folder_;
    std::filesystem::path path_;
    std::string props_;
};

// What every client saw that it should not have; reported by the test's thread.
class Faults {
public:
    void Add(std::string fault) {
        std::lock_guard lock(mutex_);
        faults_.push_back(std::move(fault));
    }
    // Returns a copy taken under the lock, so the caller can read it after client threads have
    // gone.
    std::vector<std::string> All() {
        std::lock_guard lock(mutex_);
        return faults_;
    }

private:
    // Guards faults_: client threads call Add while the test thread may call All.
    std::mutex mutex_;
    std::vector<std::string> faults_;
};

// Collects the text of every ContractNo element in document order, keeping duplicates so that a
// contract delivered twice can be detected. An answer without such elements gives an empty vector.
std::vector<std::string> ContractNumbers(const std::string& xml) {
    static const std::regex kNumber("<ContractNo>([^<]*)</ContractNo>");
    std::vector<std::string> numbers;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kNumber); it != std::sregex_iterator(); ++it)
        numbers.push_back((*it)[1]);
    return numbers;
}

// First records the library's own plan and bill pages as the reference. Then sixteen threads run
// against eight workers: four importers, six plan pagers, four bill pagers and two contract
// pagers. Served pages must match the reference byte for byte, and the imports must save each new
// number once.
TEST_F(ServeLoadTest, SixteenClientsPageWhileImportsRunAndNothingIsLostOrSavedTwice) {
    // The same page size is used for the reference and over HTTP, so served page i must equal
    // reference page i.
    constexpr int kPer = 10;
    // Imports touch contracts only: plan and bill pages must stay the library's.
    std::vector<std::string> planPages, billPages;
    // An empty bound asks for the first page, and Export replaces it with where the next page
    // starts. kPageCap stops a walk that never reaches the end.
    for (std::string bound;;) {
        ASSERT_LT(planPages.size(), std::size_t{kPageCap}) << "plan paging did not end";
        clsArapPlan plan;
        // Fresh strings on each round, because Export writes through these references.
        std::string props = props_, xml, max, error;
        ASSERT_TRUE(plan.Export(props, xml, kPer, bound, max, error)) << error;
        planPages.push_back(xml);
        if (bound == kZero) break;
    }
    for (std::string bound;;) {
        ASSERT_LT(billPages.size(), std::size_t{kPageCap}) << "bill paging did not end";
        clsReceiveBill bills;
        std::string props = props_, xml, max, error;
        // Pages fetched with 0 here are the reference for the HTTP bill pagers, which send pre=0.
        ASSERT_TRUE(bills.Export(props, xml, 0, kPer, bound, max, error)) << error;
        billPages.push_back(xml);
        if (bound == kZero) break;
    }
    // Baseline for the contract passes: imports only add contracts, so each pass must see at least
    // this many.
    const std::int64_t contractsBefore = Count("SELECT COUNT(*) FROM t_RPContract WHERE FRP=1 AND FSystemType=1");

    // Four importers with overlapping windows of 24 new numbers.
    const std::vector<std::string> numbers = Numbers("HT-LOAD", 24);
    // Window i takes numbers [4i, 4i+12): 0–11, 4–15, 8–19, 12–23. The 24 numbers then occur 48
    // times in all, each in one to three windows, so add-new-only must save 24 and skip 24.
    std::vector<std::string> documents;
    for (int i = 0; i < 4; ++i)
        documents.push_back(NewContractsDocument(
            props_, std::vector<std::string>(numbers.begin() + 4 * i, numbers.begin() + 4 * i + 12)));

    // The service runs on the same database file that the reference pages and the Count queries
    // read.
    RunningService service(TestConfig(path_));
    // With eight workers and sixteen clients, requests have to queue.
    ASSERT_EQ(service.Config().workers, 8);
    Faults faults;
    std::mutex countsMutex;
    // Summed by the importer threads under countsMutex.
    int saved = 0, skipped = 0;

    // Walks one endpoint with its own client, passing the last Ovardx-TimeStamp header back as the
    // timestamp parameter. On the first failure it records one fault and stops this client. pages,
    // when given, is the reference to compare against; seenContracts, when given, gathers every
    // contract number seen.
    const auto pageThrough = [&](const std::string& path, httplib::Params fixed, const std::vector<std::string>* pages,
                                 std::vector<std::string>* seenContracts) {
        auto client = service.Client();
        std::string bound;
        for (std::size_t page = 0; page < std::size_t{kPageCap}; ++page) {
            httplib::Params params = fixed;
            params.emplace("per-count", std::to_string(kPer));
            // The first request goes without a timestamp, just as the library loop starts with an
            // empty bound.
            if (!bound.empty()) params.emplace("timestamp", bound);
            const auto result = client.Get(path, params, BearerOf(erp::kWebServiceUserId));
            if (!result || result->status != 200)
                return faults.Add(path + ": " + (result ? result->body : httplib::to_string(result.error())));
            // A page beyond the reference count is a fault as well as one that differs.
            if (pages != nullptr && (page >= pages->size() || result->body != (*pages)[page]))
                return faults.Add(path + ": page " + std::to_string(page + 1) + " is not the library's");
            if (seenContracts != nullptr)
                for (std::string& number : ContractNumbers(result->body)) seenContracts->push_back(std::move(number));
            // If the header is missing, the bound is empty, the next request starts again from the
            // first page, and the loop ends at kPageCap with a fault.
            bound = result->get_header_value("Ovardx-TimeStamp");
            if (bound == kZero) return;
        }
        // Reached only after kPageCap pages without the end bound.
        faults.Add(path + ": paging did not end");
    };

    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&, i] {
            auto client = service.Client();
            // Up to 200 tries, 20 ms apart, before reporting that no import slot was ever free.
            for (int attempt = 0; attempt < 200; ++attempt) {
                const auto result = client.Post("/v1/contracts?add-new-only=1", BearerOf(erp::kWebServiceUserId),
                                                documents[i], "application/xml");
                if (result && result->status == 503) {  // every import slot taken: come back
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                if (!result || result->status != 200)
                    return faults.Add("import: " + (result ? result->body : httplib::to_string(result.error())));
                // Each answer counts the saved and skipped numbers of its own twelve-number
                // document.
                const json answer = json::parse(result->body);
                std::lock_guard lock(countsMutex);
                saved += answer["saved"].get<int>();
                skipped += answer["skipped"].get<int>();
                return;
            }
            faults.Add("import: never got a slot");
        });
    // Six plan pagers and four bill pagers are checked against the reference pages.
    for (int i = 0; i < 6; ++i) clients.emplace_back([&] { pageThrough("/v1/plan", {}, &planPages, nullptr); });
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&] { pageThrough("/v1/bills", {{"pre", "0"}}, &billPages, nullptr); });
    // The vector is sized before the threads start and never grows, so each thread's reference to
    // its pass stays valid.
    std::vector<std::vector<std::string>> contractPasses(2);
    for (auto& pass : contractPasses) clients.emplace_back([&] { pageThrough("/v1/contracts", {}, nullptr, &pass); });
    // 4 importers + 6 plan + 4 bill + 2 contract pagers = 16.
    ASSERT_EQ(clients.size(), 16u);
    for (std::thread& client : clients) client.join();

    const std::vector<std::string> all = faults.All();
    // GoogleTest evaluates the streamed message only when the expectation fails, so front() is
    // only reached on a non-empty vector.
    EXPECT_TRUE(all.empty()) << all.size() << " faults, the first: " << all.front();
    EXPECT_EQ(saved, 24) << "each new number saved exactly once";
    // 4 documents × 12 numbers = 48 answers in all.
    EXPECT_EQ(saved + skipped, 48);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract WHERE FContractNo LIKE 'HT-LOAD-%'"), 24);
    // Equal row and distinct counts mean that no number was stored twice.
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT FContractNo) FROM t_RPContract WHERE FContractNo LIKE 'HT-LOAD-%'"), 24);
    // In a pass, no number may come twice, and no contract that existed before may go missing. New
    // contracts may or may not show up, depending on timing.
    for (const auto& pass : contractPasses) {
        const std::set<std::string> distinct(pass.begin(), pass.end());
        EXPECT_EQ(distinct.size(), pass.size()) << "a contract came twice in one pass";
        EXPECT_GE(static_cast<std::int64_t>(pass.size()), contractsBefore) << "a contract was lost";
    }
}

// A keep-alive connection opened before the stop checks that an already open connection is also
// refused. A new client checks the same for new connections. The import that was sent in two
// halves and is still arriving when Stop begins must still be saved.
TEST_F(ServeLoadTest, StopFinishesRequestsInFlightAndRefusesNewOnes) {
    RunningService service(TestConfig(path_));
    const std::string document = NewContractsDocument(props_, Numbers("HT-STOP", 3));
    auto keepAlive = service.Client();
    keepAlive.set_keep_alive(true);
    const auto before = keepAlive.Get("/v1/health");
    ASSERT_TRUE(before);
    ASSERT_EQ(before->status, 200);

    // An import whose body is still arriving when the service is told to stop.
    ImportInFlight slow(service.Port(), erp::kWebServiceUserId, document,
                        [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
    // The stop starts only once half of the body is out, so the request is in flight.
    slow.WaitUntilHalfSent();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Stop runs on its own thread, so this thread can keep sending requests while the service is
    // stopping.
    std::thread stopper([&] { service.Stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const auto late = service.Client().Get("/v1/health");
    // A refused connection is also acceptable. Only an answer that is actually served must be 503.
    if (late) {
        EXPECT_EQ(late->status, 503) << "a new request was served while stopping";
    }
    const auto onOpenConnection = keepAlive.Get("/v1/health");
    if (onOpenConnection) {
        EXPECT_EQ(onOpenConnection->status, 503);
    }
    // The import begun before the stop must finish with all three numbers saved.
    const httplib::Result finished = slow.Answer();
    stopper.join();
    ASSERT_TRUE(finished) << httplib::to_string(finished.error());
    EXPECT_EQ(finished->status, 200) << finished->body;
    EXPECT_EQ(json::parse(finished->body)["saved"], 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract WHERE FContractNo LIKE 'HT-STOP-%'"), 3);
}

// With one import slot, a second import that arrives while the first holds the slot gets 503 with
// Retry-After at once, and is not run.
TEST_F(ServeLoadTest, ImportsBeyondTheLimitAreAnswered503AndNotRun) {
    serve::ServeConfig config = TestConfig(path_);
    config.maxImports = 1;
    RunningService service(config);
    const std::string document = NewContractsDocument(props_, Numbers("HT-LIMIT", 1));

    std::promise<void> goOn;
    // A shared future is copied into the lambda, so the first import's body pauses halfway until
    // goOn is set.
    std::shared_future<void> goOnSeen = goOn.get_future().share();
    ImportInFlight first(service.Port(), erp::kWebServiceUserId, document, [goOnSeen] { goOnSeen.wait(); });
    first.WaitUntilHalfSent();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto second = service.Client().Post("/v1/contracts", BearerOf(erp::kWebServiceUserId), document,
                                              "application/xml");
    // Exports are not held up by the running import.
    const auto page = service.Client().Get("/v1/plan", {{"per-count", "1"}}, BearerOf(erp::kWebServiceUserId));
    // Set only after the second import and the export have both been answered, so both ran while
    // the only slot was held.
    goOn.set_value();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 503);
    EXPECT_EQ(second->get_header_value("Retry-After"), "1");
    EXPECT_EQ(json::parse(second->body)["error"], "unavailable");
    const httplib::Result finished = first.Answer();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->status, 200) << finished->body;
    // Only the first import saved its number.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_RPContract WHERE FContractNo LIKE 'HT-LIMIT-%'"), 1);
}

}  // namespace
}  // namespace ovardx::testing
