// Several `ovardx serve` processes on one database behind nginx, round
// robin: a client switched between them on every request gets the library's
// pages, and SIGTERM to one of them while clients page loses no request.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

#include "erp/DemoDatabase.h"
#include "erp/ErpComponents.h"
#include "tests/serve/ServeProcess.h"
#include "tests/serve/ServeTestSupport.h"
#include "tests/support/DemoDatabaseFixture.h"
#include "tests/support/PageCap.h"

namespace ovardx::testing {
namespace {

// The bound the library gives after its last page; PageThrough turns it into "" so that the
// callers' paging loops end.
constexpr const char* kZero = "0x0000000000000000";
// Page size sent as per-count and also used to build expected_, so the proxy and the library cut
// the plan into the same pages.
constexpr int kPer = 5;

// Tries three fixed locations in order and answers the first executable one; the empty string
// means none, which SetUp treats as nginx not being installed.
std::string FindNginx() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"})
        if (::access(path, X_OK) == 0) return path;
    return {};
}

// Only the exact value "true" counts, so CI=1 or CI=yes lets SetUp skip instead of failing.
bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// A port nothing listens on now, for nginx to take.
int FreePort() {
    // Binding port 0 on loopback lets the kernel pick a port, and getsockname reads back which
    // one; the socket is closed before returning so that nginx can bind that port itself.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // fd < 0 is tested first, so bind is never called on a socket that was not made; any of the
    // three failures throws.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free port");
    ::close(fd);
    return ntohs(address.sin_port);
}

// The proxy configuration of docs/web-service.md, with the test's ports and
// everything nginx writes inside folder; one process, in the foreground,
// and each answer says which instance gave it (X-Upstream).
std::string NginxConfig(const std::filesystem::path& folder, int port, const std::vector<int>& instances) {
    // Every path nginx writes (pid, log, temp folders) is put under folder, so nginx writes
    // nothing outside the test's folder.
    const std::string in = folder.string();
    std::string servers;
    // One server line per instance port; with no balancing directive nginx uses round robin over
    // them, which the first test relies on.
    for (const int instance : instances) servers += "        server 127.0.0.1:" + std::to_string(instance) + ";\n";
    // HTTP/1.1 with an empty Connection header lets keepalive reuse upstream connections;
    // proxy_next_upstream retries a request that meets a connection error, a timeout or a 503 on
    // another instance, up to 3 tries, which is what lets the SIGTERM test expect no lost request;
    // "always" adds X-Upstream even to error answers.
    return "daemon off;\nmaster_process off;\npid " + in + "/nginx.pid;\nerror_log " + in +
           "/error.log warn;\nevents { worker_connections 256; }\nhttp {\n    access_log off;\n"
           "    client_body_temp_path " + in + "/body;\n    proxy_temp_path " + in + "/proxy;\n"
           "    fastcgi_temp_path " + in + "/fastcgi;\n    uwsgi_temp_path " + in + "/uwsgi;\n"
           "    scgi_temp_path " + in + "/scgi;\n"
           "    upstream ovardx {\n" + servers + "        keepalive 16;\n    }\n"
           "    server {\n        listen 127.0.0.1:" + std::to_string(port) + ";\n"
           "        client_max_body_size 64m;\n"
           "        location / {\n"
           "            proxy_pass http://ovardx;\n"
           "            proxy_http_version 1.1;\n"
           "            proxy_set_header Connection \"\";\n"
           "            proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
           "            proxy_next_upstream error timeout http_503;\n"
           "            proxy_next_upstream_tries 3;\n"
           "            add_header X-Upstream $upstream_addr always;\n"
           "        }\n    }\n}\n";
}

// Members are destroyed in reverse order, so nginx_process_ goes before instances_, and folder_,
// declared first, outlives every child whose files are written inside it.
class ServeProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        nginx_ = FindNginx();
        // FAIL() returns from SetUp, so under CI the skip below is not reached; elsewhere
        // GTEST_SKIP keeps the test body from running.
        if (nginx_.empty()) {
            if (UnderCi()) FAIL() << "nginx is not installed (scripts/install-deps.sh installs it)";
            GTEST_SKIP() << "OVARDX-NO-TEST-IS-SKIPPED: nginx is not installed";
        }
        erp::RegisterErpComponents();
        database_ = folder_.Path() / "demo.db";
        erp::CreateDemoDatabase(database_);
        config_ = folder_.Path() / "serve.ini";
        // Every instance reads this one file, so all of them serve the same database; its listen
        // port 0 gives each instance a port of its own.
        std::ofstream(config_) << TestConfigText(database_);
        // The pages computed directly by the library, keyed by the bound each starts at; every
        // proxied page is compared with these.
        expected_ = LibraryPlanPages(database_, erp::kWebServiceUserId, kPer);
    }

    // Starts count instances, then nginx in front of them.
    void Start(int count) {
        std::vector<int> ports;
        // Each instance's port is awaited before the next instance is started, so ports holds one
        // port per instance, in start order.
        for (int i = 0; i < count; ++i) {
            instances_.push_back(
                std::make_unique<ToolChild>(std::vector<std::string>{"serve", "--config", config_.string(), "--foreground"}));
            ports.push_back(instances_.back()->WaitForPort());
        }
        proxyPort_ = FreePort();
        const auto conf = folder_.Path() / "nginx.conf";
        std::ofstream(conf) << NginxConfig(folder_.Path(), proxyPort_, ports);
        // -p makes folder nginx's prefix and -c names the written configuration.
        nginx_process_ = std::make_unique<ToolChild>(Program{nginx_}, std::vector<std::string>{"-c", conf.string(),
                                                                                               "-p", folder_.Path().string()});
        // Polls /v1/health through the proxy until it answers 200 within Eventually's 20 s; on
        // failure nginx's output is printed.
        ASSERT_TRUE(Eventually([&] {
            httplib::Client client("127.0.0.1", proxyPort_);
            const auto health = client.Get("/v1/health");
            return health && health->status == 200;
        })) << nginx_process_->Output();
    }

    httplib::Client ProxyClient() const {
        httplib::Client client("127.0.0.1", proxyPort_);
        client.set_read_timeout(20, 0);
        return client;
    }

    // One page through the proxy, checked against the library's; answers
    // the bound to go on from ("" after the last page) or a fault.
    std::string PageThrough(httplib::Client& client, const std::string& bound, std::string& fault,
                            std::string* upstream = nullptr) const {
        httplib::Params params{{"per-count", std::to_string(kPer)}};
        // The first page is asked for with no timestamp at all; later pages pass the bound the
        // previous page ended at.
        if (!bound.empty()) params.emplace("timestamp", bound);
        const auto result = client.Get("/v1/plan", params, BearerOf(erp::kWebServiceUserId));
        if (!result) {
            fault = "no answer: " + httplib::to_string(result.error());
            return {};
        }
        if (result->status != 200) {
            fault = std::to_string(result->status) + " " + result->body;
            return {};
        }
        // bound is always "" or a next taken from expected_, so at() finds it.
        const LibraryPage& want = expected_.at(bound);
        // A mismatch records a fault but still returns the next bound; callers stop on a non-empty
        // fault.
        if (result->body != want.xml || result->get_header_value("Ovardx-TimeStamp") != want.next)
            fault = "the page at '" + bound + "' is not the library's";
        if (upstream != nullptr) *upstream = result->get_header_value("X-Upstream");
        // Goes on from the library's bound, not the served header, so a wrong header cannot steer
        // the paging.
        return want.next == kZero ? std::string() : want.next;
    }

    TemporaryFolder folder_;
    std::string nginx_;
    std::filesystem::path database_;
    std::filesystem::path config_;
    // Bound a page starts at mapped to that page; "" is the first page.
    std::map<std::string, LibraryPage> expected_;
    std::vector<std::unique_ptr<ToolChild>> instances_;
    std::unique_ptr<ToolChild> nginx_process_;
    int proxyPort_ = 0;
};

TEST_F(ServeProxyTest, AClientSwitchedBetweenInstancesOnEveryRequestGetsTheLibrarysPages) {
    Start(2);
    // At least three pages, so that alternation between the two instances is seen more than once.
    ASSERT_GT(expected_.size(), 2u);
    httplib::Client client = ProxyClient();
    std::string bound, previous, fault;
    int pages = 0;
    do {
        ASSERT_LT(pages, kPageCap) << "paging did not end";
        std::string upstream;
        bound = PageThrough(client, bound, fault, &upstream);
        ASSERT_TRUE(fault.empty()) << "page " << pages + 1 << ": " << fault;
        // Round robin over two upstreams gives each request to the other instance; for the first
        // page previous is "", so the check always holds there.
        EXPECT_NE(upstream, previous) << "page " << pages + 1 << " came from the same instance as the one before";
        previous = upstream;
        ++pages;
    } while (!bound.empty());
    // For example, 4 library pages must take exactly 4 requests.
    EXPECT_EQ(pages, static_cast<int>(expected_.size()));
}

TEST_F(ServeProxyTest, SigtermToOneInstanceWhileClientsPageLosesNoRequest) {
    Start(3);
    std::atomic<bool> stop{false};
    std::atomic<int> pages{0};
    std::mutex mutex;
    std::vector<std::string> faults;
    std::vector<std::thread> clients;
    // Four clients page from the start; after the last page bound becomes "", so each starts over
    // from the first page until stop is set or kPageCap is reached.
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&] {
            httplib::Client client = ProxyClient();
            std::string bound;
            for (int requests = 0; !stop && requests < kPageCap; ++requests) {
                std::string fault;
                bound = PageThrough(client, bound, fault);
                // A client stops at its first fault, recording it under the mutex.
                if (!fault.empty()) {
                    std::lock_guard lock(mutex);
                    faults.push_back(fault);
                    return;
                }
                ++pages;
            }
        });
    // Waiting for 60 pages first means the stopped instance has had its share of traffic before
    // SIGTERM.
    EXPECT_TRUE(Eventually([&] { return pages >= 60; }));
    ToolChild& stopped = *instances_.front();
    ASSERT_EQ(::kill(stopped.Pid(), SIGTERM), 0);
    // An exit status of 0 is expected after SIGTERM.
    EXPECT_EQ(stopped.Wait(), 0) << stopped.Output();
    const int atStop = pages;
    // 120 more pages after the instance exited show that the two remaining instances carry the
    // load.
    EXPECT_TRUE(Eventually([&] { return pages >= atStop + 120; }));
    stop = true;
    for (std::thread& each : clients) each.join();
    // gtest evaluates the streamed message only when the expectation fails, so faults.front() is
    // read only when faults is not empty.
    EXPECT_TRUE(faults.empty()) << faults.size() << " requests failed, the first: " << faults.front();
    const std::string log = stopped.Output();
    // The log holds a JSON entry with the request path, which shows this instance served plan
    // pages before it stopped.
    EXPECT_NE(log.find("\"path\":\"/v1/plan\""), std::string::npos) << "the stopped instance served nothing";
    EXPECT_NE(log.find("shutting down on SIGTERM"), std::string::npos) << log;
}

}  // namespace
}  // namespace ovardx::testing
