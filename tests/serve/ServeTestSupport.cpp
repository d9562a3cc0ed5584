/*
 * Helpers for the serve tests: an in-memory log, one random API key per demo user made once per
 * program, a configuration built from those keys, the library's own paging of the plan to compare
 * answers with, an in-process service on its own thread, and a contract import whose body is sent
 * in two halves. KeyOf and TestConfigText read the same Keys() map, so a key a client sends
 * matches the hash in the configuration. RunningService binds before its thread starts, so Port is
 * known as soon as the constructor returns.
 */
#include "tests/serve/ServeTestSupport.h"

#include <chrono>

#include "erp/DemoData.h"
#include "ovardx/clsArapPlan.h"
#include "tests/support/PageCap.h"
#include "tools/ovardx/serve/KeyHash.h"

namespace ovardx::testing {

// The level is dropped; the mutex is needed because the service logs from its own threads while a
// test reads.
void MemoryLog::Write(Level, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
}

// Returns a copy taken under the lock, so callers read without holding it.
std::vector<std::string> MemoryLog::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string MemoryLog::Text() const {
    std::string text;
    for (const std::string& line : Lines()) text += line + "\n";
    return text;
}

namespace {

const std::vector<int>& DemoUsers() {
    static const std::vector<int> users{erp::kAdministratorUserId, erp::kWebServiceUserId,
                                        erp::kForbiddenAdministratorId, erp::kPlainUserId};
    return users;
}

// Built on first use through a function-local static, whose initialisation C++ makes thread-safe;
// each user maps to its key and that key's hash, and only the hash goes into the configuration.
const std::map<int, std::pair<std::string, std::string>>& Keys() {
    static const auto keys = [] {
        std::map<int, std::pair<std::string, std::string>> made;
        for (const int user : DemoUsers()) {
            const std::string key = serve::NewKey();
            made[user] = {key, serve::HashKey(key)};
        }
        return made;
    }();
    return keys;
}

}  // namespace

// at() throws for a user that is not one of the four demo users.
const std::string& KeyOf(int user) { return Keys().at(user).first; }

httplib::Headers BearerOf(int user) { return {{"Authorization", "Bearer " + KeyOf(user)}}; }

bool Eventually(const std::function<bool()>& condition) {
    using namespace std::chrono_literals;
    // The condition is checked before each 10 ms sleep, for up to 20 s; false only when no check
    // within that time held.
    for (const auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(10ms))
        if (condition()) return true;
    return false;
}

// Port 0 lets the service pick a free port; each demo user gets a section key:user-N holding the
// hash, not the key.
std::string TestConfigText(const std::filesystem::path& database) {
    std::string text = "[serve]\nlisten = 127.0.0.1:0\nconnect-string = Provider=SQLite;Data Source=" +
                       database.string() + "\nsetup-type = standard\nworkers = 8\nmax-body-bytes = 262144\n";
    for (const int user : DemoUsers())
        text += "\n[key:user-" + std::to_string(user) + "]\nhash = " + Keys().at(user).second +
                "\nuser = " + std::to_string(user) + "\nlanguage = eng\n";
    return text;
}

serve::ServeConfig TestConfig(const std::filesystem::path& database) {
    return serve::ParseServeConfig(TestConfigText(database), "test.ini");
}

std::map<std::string, LibraryPage> LibraryPlanPages(const std::filesystem::path& database, int user, int perCount) {
    std::map<std::string, LibraryPage> pages;
    std::string bound;
    // Export overwrites timeStamp with the bound after the page, which becomes the next page's
    // start; the loop ends on the last page's bound, and more than kPageCap pages throws.
    do {
        if (pages.size() >= static_cast<std::size_t>(kPageCap)) throw std::runtime_error("paging did not end");
        clsArapPlan plan;
        std::string props = PropsFor(database, user, "eng");
        std::string xml, timeStamp = bound, maxTimeStamp, error;
        if (!plan.Export(props, xml, perCount, timeStamp, maxTimeStamp, error)) throw std::runtime_error(error);
        pages[bound] = {xml, timeStamp};
        bound = timeStamp;
    } while (bound != "0x0000000000000000");
    return pages;
}

// Members are initialised in declaration order (log_, service_, port_, thread_), so the service
// gets a log that already exists and Bind runs before the thread calls Run.
RunningService::RunningService(serve::ServeConfig config)
    : service_(std::make_unique<serve::WebService>(std::move(config), log_)),
      port_(service_->Bind()),
      thread_([this] { service_->Run(); }) {}

RunningService::~RunningService() { Stop(); }

void RunningService::Stop() {
    service_->Stop();
    // The joinable check lets the destructor call Stop again after an explicit Stop without
    // joining twice.
    if (thread_.joinable()) thread_.join();
}

httplib::Client RunningService::Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(20, 0);
    return client;
}

ImportInFlight::ImportInFlight(int port, int user, std::string document, std::function<void()> betweenHalves)
    : halfSentSeen_(halfSent_.get_future()) {
    answer_ = std::async(std::launch::async, [this, port, user, document = std::move(document),
                                              betweenHalves = std::move(betweenHalves)] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(20, 0);
        bool firstHalf = true;
        return client.Post(
            "/v1/contracts", BearerOf(user),
            [&](std::size_t, httplib::DataSink& sink) {
                // For an 11-byte document, half is 5: bytes 0 to 4 go first, the remaining 6 after
                // betweenHalves.
                const std::size_t half = document.size() / 2;
                if (firstHalf) {
                    firstHalf = false;
                    sink.write(document.data(), half);
                    halfSent_.set_value();
                    return true;
                }
                betweenHalves();
                sink.write(document.data() + half, document.size() - half);
                sink.done();
                return true;
            },
            "application/xml");
    });
}

void ImportInFlight::WaitUntilHalfSent() { halfSentSeen_.wait(); }

// A std::future can be read only once, so this is called once.
httplib::Result ImportInFlight::Answer() { return answer_.get(); }

}  // namespace ovardx::testing
