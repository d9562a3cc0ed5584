// What operators see of the service: JSON log lines that carry the request
// id, the access line, /metrics against known traffic (and promtool when it
// is installed), gzip answers, and probes that need a key when configured.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "erp/DemoData.h"
#include "erp/ErpComponents.h"
#include "tests/concurrency/ContractDocuments.h"
#include "tests/serve/LogLines.h"
#include "tests/serve/ServeTestSupport.h"
#include "tests/support/DemoDatabaseFixture.h"
#include "tools/ovardx/serve/Compression.h"
#include "tools/ovardx/serve/KeyHash.h"
#include "tools/ovardx/serve/LogSink.h"
#include "tools/ovardx/serve/Metrics.h"

namespace ovardx::testing {
namespace {

using json = nlohmann::json;

// windowBits 15+16 makes zlib expect a gzip header and trailer. The loop inflates 16 KiB at a time
// while inflate returns Z_OK. Anything other than Z_STREAM_END at the end, such as truncated
// input, fails the expectation, and what was inflated so far is still returned.
std::string Gunzip(const std::string& data) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    // zlib's next_in is not const. inflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        // Appends only the bytes written in this round: the chunk size minus what is left free.
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    inflateEnd(&stream);
    EXPECT_EQ(status, Z_STREAM_END) << "not one whole gzip member";
    return out;
}

// Counts the opening Record tags. The search restarts at at+1, so each tag counts once:
// "<Record></Record><Record>" gives 2.
std::int64_t RecordsIn(const std::string& xml) {
    std::int64_t count = 0;
    for (std::size_t at = xml.find("<Record>"); at != std::string::npos; at = xml.find("<Record>", at + 1)) ++count;
    return count;
}

// A scrape as "name{labels}" -> value; comments skipped.
std::map<std::string, double> Samples(const std::string& text) {
    // Each non-comment line is split at its last space: the left part, labels included, becomes
    // the key, and the right part becomes the value. If a key repeats, the last value wins.
    std::map<std::string, double> samples;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t space = line.rfind(' ');
        samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return samples;
}

// Covers case, the x-gzip alias, q-values, and a wildcard. An explicit gzip;q=0 overrides the
// wildcard. An unreadable q or a q above 1 counts as not accepted, and padding spaces are ignored.
TEST(AcceptEncodingTest, GzipOnlyWhereTheClientAdmitsIt) {
    const struct {
        const char* header;
        bool gzip;
    } cases[] = {
        {"", false},
        {"gzip", true},
        {"GZip", true},
        {"x-gzip", true},
        {"deflate, gzip;q=0.5", true},
        {"gzip;q=0", false},
        {"gzip; q=0.000", false},
        {"gzip;q=0, *", false},
        {"*", true},
        {"*;q=0", false},
        {"identity", false},
        {"br, deflate", false},
        {"gzip;q=garbage", false},
        {"gzip;q=2", false},
        {" gzip ; q=1 ", true},
    };
    for (const auto& c : cases) EXPECT_EQ(serve::AcceptsGzip(c.header), c.gzip) << "'" << c.header << "'";
}

// Nested scopes: the inner id replaces the outer one while the inner scope lives, and the outer id
// returns when it ends. Lines outside any scope have no request_id key. Quotes, a newline and a
// byte that is not valid UTF-8 must still give one JSON line each.
TEST(LogLineTest, EveryLineIsJsonAndLinesWhileServingCarryTheRequestId) {
    MemoryLog log;
    log.Info("before");
    {
        const serve::RequestLogScope outer("outer-id");
        log.Warning("in \"quotes\"\nand a second line");
        {
            const serve::RequestLogScope inner("inner-id");
            log.Error(std::string("bad byte \xFF here"));
        }
        log.Info("outer again");
    }
    log.Info("after");
    const std::vector<json> lines = JsonLines(log.Lines());
    ASSERT_EQ(lines.size(), 5u);
    const struct {
        const char* level;
        const char* requestId;  // nullptr: none
    } expected[] = {{"info", nullptr}, {"warning", "outer-id"}, {"error", "inner-id"}, {"info", "outer-id"}, {"info", nullptr}};
    const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const json& line = lines[i];
        EXPECT_EQ(line.value("level", ""), expected[i].level) << line;
        EXPECT_TRUE(std::regex_match(line.value("time", ""), rfc3339)) << line;
        EXPECT_TRUE(line["message"].is_string()) << line;
        if (expected[i].requestId != nullptr)
            EXPECT_EQ(line.value("request_id", ""), expected[i].requestId) << line;
        else
            EXPECT_FALSE(line.contains("request_id")) << line;
    }
    EXPECT_EQ(lines[1]["message"], "in \"quotes\"\nand a second line");
    // The embedded newline is escaped, so each message stays on one physical line.
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(ProbeKeyConfigTest, NoneOrRequiredElseRefusedWithItsLine) {
    const std::string base = "[serve]\nconnect-string = Provider=SQLite;Data Source=x.db\nprobe-key = ";
    // A key section makes the rest of the configuration valid, so only probe-key decides the
    // outcome.
    const std::string key = "\n[key:a]\nhash = " + serve::HashKey(KeyOf(erp::kWebServiceUserId)) + "\nuser = 17\n";
    EXPECT_FALSE(serve::ParseServeConfig("[serve]\nconnect-string = Provider=SQLite;Data Source=x.db" + key, "t.ini")
                     .probesNeedKey);
    EXPECT_FALSE(serve::ParseServeConfig(base + "none" + key, "t.ini").probesNeedKey);
    EXPECT_TRUE(serve::ParseServeConfig(base + "required" + key, "t.ini").probesNeedKey);
    try {
        serve::ParseServeConfig(base + "yes" + key, "t.ini");
        ADD_FAILURE() << "probe-key = yes was taken";
    } catch (const serve::ConfigError& error) {
        EXPECT_STREQ(error.what(), "t.ini:3: probe-key must be none or required");
    }
}

// One service per suite, on its own database, so that its counters hold
// exactly this suite's traffic.
class ServeObservabilityTest : public RunningServiceSuite {
protected:

    // A client that neither asks for nor unpacks compressed answers.
    static httplib::Client PlainClient() {
        // Without decompression, bodies arrive as sent on the wire. The tests can then compare
        // sizes and unpack them with Gunzip.
        httplib::Client client = service_->Client();
        client.set_decompress(false);
        return client;
    }
    // Checks the status and the exposition content type. If there is no answer, it returns an
    // empty string, which Samples turns into an empty map.
    static std::string Scrape() {
        const auto result = PlainClient().Get("/metrics");
        EXPECT_TRUE(result);
        if (!result) return {};
        EXPECT_EQ(result->status, 200) << result->body;
        EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
        return result->body;
    }

};

// Finds the access line for the request by its X-Request-Id; AccessLogged waits until that line is
// written. The last matching line is checked field by field. The whole log must contain neither
// the query value, nor the key, nor the connection string, nor the database path.
TEST_F(ServeObservabilityTest, TheAccessLineDescribesTheAnswerAndNoSecret) {
    httplib::Headers headers = BearerOf(erp::kWebServiceUserId);
    headers.emplace("X-Request-Id", "access-line-1");
    const auto page = PlainClient().Get("/v1/plan?per-count=4&number=C013", headers);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200) << page->body;
    ASSERT_TRUE(AccessLogged(service_->Log(), {{"request_id", "access-line-1"}}));

    json line;
    for (const json& each : JsonLines(service_->Log().Lines()))
        if (each.value("request_id", "") == "access-line-1" && each.value("message", "") == "access") line = each;
    EXPECT_EQ(line["level"], "info");
    EXPECT_EQ(line["remote"], "127.0.0.1");
    EXPECT_EQ(line["method"], "GET");
    EXPECT_EQ(line["path"], "/v1/plan");
    EXPECT_EQ(line["status"], 200);
    EXPECT_EQ(line["bytes"], page->body.size());
    EXPECT_EQ(line["erp_user"], erp::kWebServiceUserId);
    EXPECT_EQ(line["key_id"], "user-17");
    EXPECT_EQ(line["records"], RecordsIn(page->body));
    EXPECT_GT(RecordsIn(page->body), 0);
    EXPECT_TRUE(line["duration_ms"].is_number() && line["duration_ms"] >= 0) << line;
    EXPECT_TRUE(std::regex_match(line.value("time", ""), std::regex(R"(\d{4}-\d\d-\d\dT[\d:.]+Z)"))) << line;

    const std::string text = service_->Log().Text();
    for (const std::string secret : {std::string("C013"), KeyOf(erp::kWebServiceUserId),
                                     std::string("Data Source"), DatabasePath().string()})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

// Compares the counters before and after, so traffic from earlier tests in the suite does not
// matter. In counted, a series missing from either scrape counts as 0.
TEST_F(ServeObservabilityTest, MetricsCountTheTrafficSent) {
    const std::map<std::string, double> before = Samples(Scrape());
    const auto counted = [&before](const std::map<std::string, double>& now, const std::string& name) {
        const auto was = before.find(name);
        const auto is = now.find(name);
        return (is == now.end() ? 0 : is->second) - (was == before.end() ? 0 : was->second);
    };

    std::int64_t planRecords = 0, billRecords = 0;
    for (const char* perCount : {"5", "3"}) {
        const auto page = PlainClient().Get("/v1/plan", {{"per-count", perCount}}, BearerOf(erp::kWebServiceUserId));
        ASSERT_TRUE(page && page->status == 200);
        planRecords += RecordsIn(page->body);
    }
    const auto bills = PlainClient().Get("/v1/bills", {{"per-count", "2"}, {"pre", "0"}}, BearerOf(erp::kWebServiceUserId));
    ASSERT_TRUE(bills && bills->status == 200);
    billRecords = RecordsIn(bills->body);
    ASSERT_GT(planRecords, 0);
    ASSERT_GT(billRecords, 0);

    // No key gives 401. An unknown path gives 404 and is counted under the endpoint other. A
    // forbidden user gives 403.
    const struct {
        const char* path;
        int user;  // 0: no key
        int status;
    } refused[] = {{"/v1/plan", 0, 401}, {"/v1/nothing", erp::kWebServiceUserId, 404},
                   {"/v1/plan", erp::kForbiddenAdministratorId, 403}};
    for (const auto& r : refused) {
        const auto answer = r.user == 0 ? PlainClient().Get(r.path) : PlainClient().Get(r.path, BearerOf(r.user));
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, r.status) << r.path;
    }
    // The document is built with administrator properties, but posted with the web-service key,
    // which is saved, and the plain user's key, which is refused with 403.
    const std::string document =
        NewContractsDocument(PropsFor(DatabasePath(), erp::kAdministratorUserId), Numbers("HT-METRICS", 2));
    const auto saved = PlainClient().Post("/v1/contracts", BearerOf(erp::kWebServiceUserId), document, "application/xml");
    ASSERT_TRUE(saved && saved->status == 200) << (saved ? saved->body : "no answer");
    const auto refusedImport = PlainClient().Post("/v1/contracts", BearerOf(erp::kPlainUserId), document, "application/xml");
    ASSERT_TRUE(refusedImport && refusedImport->status == 403);

    // Four plan requests, two served and two refused, make the duration count 4. The two numbers
    // saved by the one accepted import give imported records 2.
    const std::map<std::string, double> expected{
        {R"(ovardx_http_requests_total{endpoint="/v1/plan",method="GET",status="200"})", 2},
        {R"(ovardx_http_requests_total{endpoint="/v1/plan",method="GET",status="401"})", 1},
        {R"(ovardx_http_requests_total{endpoint="/v1/plan",method="GET",status="403"})", 1},
        {R"(ovardx_http_requests_total{endpoint="/v1/bills",method="GET",status="200"})", 1},
        {R"(ovardx_http_requests_total{endpoint="other",method="GET",status="404"})", 1},
        {R"(ovardx_http_requests_total{endpoint="/v1/contracts",method="POST",status="200"})", 1},
        {R"(ovardx_http_requests_total{endpoint="/v1/contracts",method="POST",status="403"})", 1},
        {R"(ovardx_http_request_duration_seconds_count{endpoint="/v1/plan"})", 4},
        {R"(ovardx_http_request_duration_seconds_bucket{endpoint="/v1/plan",le="+Inf"})", 4},
        {R"(ovardx_records_exported_total{kind="plan"})", static_cast<double>(planRecords)},
        {R"(ovardx_records_exported_total{kind="bills"})", static_cast<double>(billRecords)},
        {R"(ovardx_records_exported_total{kind="contracts"})", 0},
        {R"(ovardx_imports_total{kind="contracts",outcome="saved"})", 1},
        {R"(ovardx_imports_total{kind="contracts",outcome="refused"})", 1},
        {R"(ovardx_imported_records_total{kind="contracts"})", 2},
        {"ovardx_gate_refusals_total", 2},
    };
    // The counters are written once each answer is out, which may be a
    // moment after the client has read it.
    std::string scrape;
    std::vector<std::string> wrong;
    // Retries until the counters agree. wrong is rebuilt on each try, and scrape keeps the last
    // one for the failure message.
    const bool agree = Eventually([&] {
        scrape = Scrape();
        const std::map<std::string, double> now = Samples(scrape);
        wrong.clear();
        for (const auto& [name, value] : expected)
            if (counted(now, name) != value)
                wrong.push_back(name + ": " + std::to_string(counted(now, name)) + ", expected " + std::to_string(value));
        return wrong.empty();
    });
    EXPECT_TRUE(agree) << ::testing::PrintToString(wrong) << "\n" << scrape;

    const std::map<std::string, double> now = Samples(scrape);
    EXPECT_EQ(now.at(R"(ovardx_build_info{version=")" + std::string(OVARDX_TEST_VERSION) + R"("})"), 1);
    EXPECT_GE(now.at("ovardx_connections_open"), 1);  // the scrape's own
    EXPECT_GE(now.at("ovardx_connections_in_use"), 1);
    // Buckets are cumulative.
    double previous = 0;
    // The label is formatted with %g, so a bound of 0.5 gives "0.5" and 1 gives "1". Being
    // cumulative, the values may never fall.
    for (const double bound : serve::Metrics::kBuckets) {
        char le[32];
        std::snprintf(le, sizeof le, "%g", bound);
        const double value = now.at(R"(ovardx_http_request_duration_seconds_bucket{endpoint="/v1/plan",le=")" +
                                    std::string(le) + R"("})");
        EXPECT_GE(value, previous) << le;
        previous = value;
    }
}

// promtool checks the exposition's syntax and Prometheus's naming rules on a
// scrape taken after traffic. CI installs it; without it the test is
// skipped here, never under CI.
TEST_F(ServeObservabilityTest, AScrapeAfterTrafficPassesPromtool) {
    // The shell's command -v exits 0 only when promtool is on the PATH. When CI is "true", a
    // missing tool fails the test instead of skipping it.
    if (std::system("command -v promtool > /dev/null 2>&1") != 0) {
        if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true")
            FAIL() << "promtool is missing (Debian package prometheus)";
        GTEST_SKIP() << "OVARDX-NO-TEST-IS-SKIPPED: promtool is not installed (Debian package prometheus)";
    }
    // Traffic, including a 404, so that labelled series exist in the scrape.
    ASSERT_TRUE(PlainClient().Get("/v1/plan", {{"per-count", "2"}}, BearerOf(erp::kWebServiceUserId)));
    ASSERT_TRUE(PlainClient().Get("/v1/nothing"));
    TemporaryFolder folder;
    const auto scrape = folder.Path() / "scrape.txt";
    // The temporary stream is flushed and closed at the end of the statement, before promtool
    // reads the file.
    std::ofstream(scrape) << Scrape();
    const auto report = folder.Path() / "promtool.txt";
    const int status =
        std::system(("promtool check metrics < '" + scrape.string() + "' > '" + report.string() + "' 2>&1").c_str());
    std::ifstream read(report);
    const std::string said((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << said;
    // Exit status 0 alone would let warnings through. Empty output means there are no remarks at
    // all.
    EXPECT_EQ(said, "") << "promtool has remarks";
}

TEST_F(ServeObservabilityTest, AnswersAreGzippedOnlyForClientsThatAcceptIt) {
    // A user of 0 sends no key, and an empty accept value sends no Accept-Encoding header.
    const auto get = [](const std::string& path, const std::string& acceptEncoding, int user) {
        httplib::Headers headers = user == 0 ? httplib::Headers{} : BearerOf(user);
        if (!acceptEncoding.empty()) headers.emplace("Accept-Encoding", acceptEncoding);
        return PlainClient().Get(path, headers);
    };
    const std::string page = "/v1/bills?pre=0&per-count=50";
    const auto plain = get(page, "", erp::kWebServiceUserId);
    ASSERT_TRUE(plain && plain->status == 200);
    // The page must be larger than kSmallestCompressed, or it would not be compressed even when
    // gzip is asked for.
    ASSERT_GT(plain->body.size(), serve::kSmallestCompressed);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    // Vary is sent on the uncompressed answer too.
    EXPECT_EQ(plain->get_header_value("Vary"), "Accept-Encoding");

    const struct {
        std::string path;
        std::string accept;
        bool compressed;
    } cases[] = {
        {page, "gzip", true},
        {page, "br, gzip;q=0.8", true},
        {page, "gzip;q=0", false},
        {page, "deflate", false},
        {"/v1/health", "gzip", false},  // a few bytes: sent as they are
    };
    for (const auto& c : cases) {
        const auto answer = get(c.path, c.accept, erp::kWebServiceUserId);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << c.path;
        EXPECT_EQ(answer->get_header_value("Content-Encoding"), c.compressed ? "gzip" : "") << c.accept;
        if (c.path != page) continue;
        EXPECT_EQ(answer->get_header_value("Vary"), "Accept-Encoding") << c.accept;
        if (c.compressed) {
            // A compressed body under a quarter of the plain size shows the compression is real,
            // not just the header.
            EXPECT_LT(answer->body.size(), plain->body.size() / 4) << c.accept;
            EXPECT_EQ(Gunzip(answer->body), plain->body) << c.accept;
        } else {
            EXPECT_EQ(answer->body, plain->body) << c.accept;
        }
    }
    // HEAD says the length GET would send.
    httplib::Headers headers = BearerOf(erp::kWebServiceUserId);
    headers.emplace("Accept-Encoding", "gzip");
    // A HEAD request with gzip must report the Content-Length of the gzipped GET body, not the
    // plain one.
    const auto head = PlainClient().Head(page, headers);
    const auto gzipped = get(page, "gzip", erp::kWebServiceUserId);
    ASSERT_TRUE(head && gzipped);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(gzipped->body.size()));
}

// Each setting gets a fresh service on a database of its own. Bare probes get 401 only when a key
// is required, and probes with a key always get 200.
TEST(ServeProbesTest, ProbesNeedAKeyOnlyWhenTheConfigurationSaysSo) {
    erp::RegisterErpComponents();
    TemporaryFolder folder;
    const auto path = folder.Path() / "probes.db";
    erp::CreateDemoDatabase(path);
    for (const bool required : {false, true}) {
        serve::ServeConfig config = TestConfig(path);
        config.probesNeedKey = required;
        RunningService service(config);
        for (const std::string probe : {"/metrics", "/v1/health", "/v1/ready"}) {
            const auto bare = service.Client().Get(probe);
            ASSERT_TRUE(bare);
            EXPECT_EQ(bare->status, required ? 401 : 200) << probe;
            const auto keyed = service.Client().Get(probe, BearerOf(erp::kWebServiceUserId));
            ASSERT_TRUE(keyed);
            EXPECT_EQ(keyed->status, 200) << probe;
        }
    }
}

// A warning written while a request is served carries the request's id.
TEST(ServeLogTest, WarningsWhileServingCarryTheRequestId) {
    erp::RegisterErpComponents();
    TemporaryFolder folder;
    const auto path = folder.Path() / "gone.db";
    erp::CreateDemoDatabase(path);
    RunningService service(TestConfig(path));
    // Removing the database and its -wal and -shm files under the running service makes the
    // readiness check fail with 503 and log a warning.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);

    const auto ready = service.Client().Get("/v1/ready", {{"X-Request-Id", "ready-after-loss"}});
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 503);
    ASSERT_TRUE(AccessLogged(service.Log(), {{"request_id", "ready-after-loss"}, {"status", 503}}));
    bool warned = false;
    for (const json& line : JsonLines(service.Log().Lines())) {
        // No line may carry an unparsed field.
        EXPECT_FALSE(line.contains("unparsed")) << line;
        warned = warned || (line.value("level", "") == "warning" && line.value("request_id", "") == "ready-after-loss");
    }
    EXPECT_TRUE(warned) << service.Log().Text();
}

}  // namespace
}  // namespace ovardx::testing
