// What is installed to run the service: the systemd unit, which systemd's
// own checker accepts, and the sample configuration, which reads and
// states the defaults.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "tests/support/DemoDatabaseFixture.h"
#include "tools/ovardx/serve/ServeConfig.h"

namespace ovardx::testing {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ServePackagingTest, TheSampleConfigurationReadsAndStatesTheDefaults) {
    const serve::ServeConfig sample =
        serve::ParseServeConfig(ReadFile(OVARDX_SAMPLE_CONFIG_PATH), OVARDX_SAMPLE_CONFIG_PATH);
    const serve::ServeConfig defaults;
    const struct {
        const char* name;
        long long sample, fallback;
    } cases[] = {
        {"workers", sample.workers, defaults.workers},
        {"queue", sample.queue, defaults.queue},
        {"max-body-bytes", static_cast<long long>(sample.maxBodyBytes), static_cast<long long>(defaults.maxBodyBytes)},
        {"max-imports", sample.maxImports, defaults.maxImports},
        {"max-per-count", sample.maxPerCount, defaults.maxPerCount},
        {"head-timeout", sample.headTimeoutSeconds, defaults.headTimeoutSeconds},
        {"read-timeout", sample.readTimeoutSeconds, defaults.readTimeoutSeconds},
        {"write-timeout", sample.writeTimeoutSeconds, defaults.writeTimeoutSeconds},
        {"keep-alive-timeout", sample.keepAliveSeconds, defaults.keepAliveSeconds},
        {"drain-timeout", sample.drainTimeoutSeconds, defaults.drainTimeoutSeconds},
        {"command-timeout", sample.commandTimeoutSeconds, defaults.commandTimeoutSeconds},
        {"max-connections", sample.maxConnections, defaults.maxConnections},
        {"max-connections-per-address", sample.maxConnectionsPerAddress, defaults.maxConnectionsPerAddress},
    };
    for (const auto& each : cases) EXPECT_EQ(each.sample, each.fallback) << each.name;
    EXPECT_EQ(sample.keys.size(), 1u);
    EXPECT_FALSE(sample.Tls());
}

// systemd-analyze verify reports unknown names and bad values on standard
// error and still exits 0: any output is a fault. The unit is checked with
// the built tool in place of the installed one, which must exist.
TEST(ServePackagingTest, SystemdAcceptsTheUnit) {
    if (std::system("command -v systemd-analyze > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "OVARDX-NO-TEST-IS-SKIPPED: no systemd-analyze here";
    const std::string unit = ReadFile(OVARDX_UNIT_PATH);
    ASSERT_FALSE(unit.empty()) << OVARDX_UNIT_PATH;
    const TemporaryFolder folder;
    const auto path = folder.Path() / "ovardx.service";
    std::ofstream(path) << std::regex_replace(unit, std::regex("ExecStart=\\S+"),
                                              std::string("ExecStart=") + OVARDX_TOOL_PATH);
    const std::string command = "systemd-analyze verify --man=no '" + path.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "");
    EXPECT_NE(unit.find("\nType=notify\n"), std::string::npos);
}

}  // namespace
}  // namespace ovardx::testing
