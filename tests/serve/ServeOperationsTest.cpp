// `ovardx serve` as a supervisor runs it: systemd's notifications over a
// start, reloads and a stop; SIGHUP rotating a key or refusing a broken
// file; and a daemon's lines on standard error when there is no syslog.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <httplib.h>

#include "erp/DemoDatabase.h"
#include "erp/ErpComponents.h"
#include "tests/serve/ServeProcess.h"
#include "tests/serve/ServeTestSupport.h"
#include "tests/support/DemoDatabaseFixture.h"
#include "tools/ovardx/serve/KeyHash.h"
#include "tools/ovardx/serve/LogSink.h"
#include "tools/ovardx/serve/SystemdNotify.h"

namespace ovardx::testing {
namespace {

bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// The socket systemd listens on for a Type=notify unit, played by the test:
// a unix datagram socket at a path, passed as NOTIFY_SOCKET.
class NotifySocket {
public:
    explicit NotifySocket(std::filesystem::path path) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string text = path_.string();
        if (fd_ < 0 || text.size() >= sizeof address.sun_path) throw std::runtime_error("no notify socket");
        text.copy(address.sun_path, text.size());
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind " + text);
    }
    ~NotifySocket() {
        ::close(fd_);
        std::filesystem::remove(path_);
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // The next message, or "" when none came within 20 s.
    std::string Next() const {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 20'000) != 1) return {};
        char buffer[4096];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

class ServeOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        erp::RegisterErpComponents();
        database_ = folder_.Path() / "demo.db";
        erp::CreateDemoDatabase(database_);
        config_ = folder_.Path() / "serve.ini";
        Write(TestConfigText(database_));
    }
    void Write(const std::string& text) const { std::ofstream(config_, std::ios::trunc) << text; }
    static int Status(int port, const std::string& key) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(20, 0);
        const auto result = client.Get("/v1/plan", {{"per-count", "1"}}, {{"Authorization", "Bearer " + key}});
        return result ? result->status : -1;
    }

    TemporaryFolder folder_;
    std::filesystem::path database_;
    std::filesystem::path config_;
};

TEST_F(ServeOperationsTest, SystemdHearsReadyReloadingAndStoppingAndSighupRotatesTheKeys) {
    if (!serve::SystemdNotifyBuiltIn()) {
        if (UnderCi()) FAIL() << "built without libsystemd (scripts/install-deps.sh installs libsystemd-dev)";
        GTEST_SKIP() << "OVARDX-NO-TEST-IS-SKIPPED: built without libsystemd";
    }
    const NotifySocket systemd(folder_.Path() / "notify");
    ToolChild server({"serve", "--config", config_.string(), "--foreground"}, {{"NOTIFY_SOCKET", systemd.Path().string()}});
    const std::string ready = systemd.Next();
    EXPECT_NE(ready.find("READY=1"), std::string::npos) << ready;
    EXPECT_NE(ready.find("STATUS=listening on http://127.0.0.1:"), std::string::npos) << ready;
    const int port = server.WaitForPort();
    const std::string oldKey = KeyOf(erp::kWebServiceUserId);
    ASSERT_EQ(Status(port, oldKey), 200);

    // user-17's key replaced by a new one.
    const std::string newKey = serve::NewKey();
    std::string rotated = TestConfigText(database_);
    const std::string section = "[key:user-17]\nhash = ";
    const std::size_t at = rotated.find(section) + section.size();
    rotated.replace(at, rotated.find('\n', at) - at, serve::HashKey(newKey));
    Write(rotated);
    ASSERT_EQ(::kill(server.Pid(), SIGHUP), 0);
    const std::string reloading = systemd.Next();
    EXPECT_TRUE(std::regex_search(reloading, std::regex("RELOADING=1\nMONOTONIC_USEC=[0-9]+\n"))) << reloading;
    EXPECT_NE(systemd.Next().find("READY=1"), std::string::npos);
    server.WaitFor("reloaded " + config_.string());
    EXPECT_EQ(Status(port, oldKey), 401);
    EXPECT_EQ(Status(port, newKey), 200);

    // A file that does not read is refused whole; the rotated keys stay.
    Write(rotated + "[serve]\nworkers = 2\n");
    ASSERT_EQ(::kill(server.Pid(), SIGHUP), 0);
    EXPECT_NE(systemd.Next().find("RELOADING=1"), std::string::npos);
    EXPECT_NE(systemd.Next().find("READY=1"), std::string::npos);
    const std::string log = server.WaitFor("reload refused");
    EXPECT_NE(log.find("reload refused, the running configuration stays: " + config_.string() +
                       ":"),
              std::string::npos)
        << log;
    EXPECT_EQ(Status(port, newKey), 200);
    EXPECT_EQ(Status(port, oldKey), 401);

    ASSERT_EQ(::kill(server.Pid(), SIGTERM), 0);
    EXPECT_NE(systemd.Next().find("STOPPING=1"), std::string::npos);
    EXPECT_EQ(server.Wait(), 0) << server.Output();
}

// Without a syslog socket the lines of a daemon would be lost: they go to
// the standard error it was started with.
TEST_F(ServeOperationsTest, ADaemonWithoutSyslogLogsToStandardError) {
    if (serve::SyslogSocketPresent())
        GTEST_SKIP() << "OVARDX-NO-TEST-IS-SKIPPED: this machine has a syslog socket at /dev/log";
    ToolChild parent({"serve", "--config", config_.string()});
    EXPECT_EQ(parent.Wait(), 0);
    const std::string started = parent.WaitFor("logging to");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(started, found, std::regex(R"(\(process ([0-9]+), logging to standard error\))")))
        << started;
    const pid_t daemon = std::stoi(found[1]);
    // Ended whatever the test's outcome: the reader of the output waits for it.
    const std::unique_ptr<const pid_t, void (*)(const pid_t*)> ended(&daemon, [](const pid_t* pid) {
        ::kill(*pid, SIGKILL);
    });
    const int port = parent.WaitForPort();
    EXPECT_EQ(Status(port, KeyOf(erp::kWebServiceUserId)), 200);
    const std::string access = parent.WaitFor("\"path\":\"/v1/plan\"");
    for (const char* member : {"\"message\":\"access\"", "\"key_id\":\"user-17\"", "\"status\":200"})
        EXPECT_NE(access.find(member), std::string::npos) << member << " in " << access;
    ASSERT_EQ(::kill(daemon, SIGTERM), 0);
    EXPECT_NE(parent.WaitFor("stopped").find("shutting down on SIGTERM"), std::string::npos) << parent.Output();
}

}  // namespace
}  // namespace ovardx::testing
