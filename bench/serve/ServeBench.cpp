// A page of 100 plan entries (the first page of a scale-100 demo database)
// asked for by 1, 4 and 16 clients at once: over HTTP from `ovardx serve` on
// 127.0.0.1 (keep-alive connections, one worker per client; plain, and
// gzipped for a client that accepts gzip and unpacks it), and through
// clsArapPlan::Export in this process: one object per client thread, and a
// new object per call as the service makes them.
// Reports requests per second and latency percentiles, then the ratios of
// HTTP to in-process and of gzip to plain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "bench/BenchDatabase.h"
#include "ovardx/clsArapPlan.h"
#include "tools/ovardx/serve/KeyHash.h"
#include "tools/ovardx/serve/ServeConfig.h"
#include "tools/ovardx/serve/WebService.h"

namespace ovardx::bench {
namespace {

using Clock = std::chrono::steady_clock;
// Each client thread makes 25 calls per iteration. With 16 clients and 3 iterations, that gives 16
// × 25 × 3 = 1200 latencies to sort for the percentiles.
constexpr int kRequestsPerClient = 25;
// The same page size is used on both paths: sent as the per-count query parameter over HTTP and
// passed as the count to Export in process.
constexpr int kPerCount = 100;

// Keeps the service's Info lines out of the benchmark output; any other level goes to stderr, one
// line each.
class QuietLog final : public serve::LogSink {
public:
    void Write(Level level, std::string_view line) override {
        if (level != Level::Info) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
};

// The service on the benchmark database, started on first use.
class BenchService {
public:
    // A function-local static, so the service starts on the first HTTP benchmark only and is torn
    // down after main returns.
    static BenchService& Get() {
        static BenchService service;
        return service;
    }
    int Port() const { return port_; }
    const std::string& Key() const { return key_; }
    // Stop has to come before join: the thread is inside Run until the service stops, so joining
    // first would wait forever.
    ~BenchService() {
        service_->Stop();
        thread_.join();
    }

private:
    // log_ and key_ are declared before service_, so both exist when the WebService is built, and
    // log_ outlives it on destruction. The service holds only the hash of key_, while the clients
    // send key_ itself as a Bearer token.
    BenchService() : key_(serve::NewKey()) {
        serve::ServeConfig config;
        config.host = "127.0.0.1";
        // Port 0 lets Bind pick a free port; Port() reports the one Bind returned.
        config.port = 0;
        config.connectString = "Provider=SQLite;Data Source=" + BenchDatabase::Get().Path().string();
        // One worker per client at the largest count of 16.
        config.workers = 16;
        config.keys.push_back({"bench", serve::HashKey(key_), 16, "chs"});
        service_ = std::make_unique<serve::WebService>(config, log_);
        port_ = service_->Bind();
        // Run starts only after Bind has returned, so port_ is already set before any client can
        // ask for it.
        thread_ = std::thread([this] { service_->Run(); });
    }

    QuietLog log_;
    std::string key_;
    std::unique_ptr<serve::WebService> service_;
    int port_ = 0;
    std::thread thread_;
};

struct Figures {
    double perSecond = 0;
    double p50 = 0, p90 = 0, p99 = 0;  // milliseconds
    int failures = 0;
};
// Keyed by run name, then by client count. RunClients fills it and PrintRatios reads it once every
// benchmark has run.
std::map<std::string, std::map<int, Figures>>& Results() {
    static std::map<std::string, std::map<int, Figures>> results;
    return results;
}

// Expects a non-empty sorted vector. The index is share × size, truncated and clamped to the last
// element: for 75 latencies, 0.99 gives 74 (the largest) and 0.50 gives 37.
double Percentile(std::vector<double>& sorted, double share) {
    const std::size_t at = std::min(sorted.size() - 1, static_cast<std::size_t>(share * static_cast<double>(sorted.size())));
    return sorted[at];
}

// Runs `clients` threads of kRequestsPerClient calls each per iteration; a
// call answers whether it succeeded.
template <class MakeClient>
void RunClients(benchmark::State& state, const std::string& name, MakeClient makeClient) {
    const int clients = static_cast<int>(state.range(0));
    std::vector<double> latencies;
    std::mutex mutex;
    int failures = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&] {
                // makeClient runs inside the thread, so each HTTP client or plan object belongs to
                // the thread that calls it. Its setup falls within the timed span, because start
                // was taken before the threads were spawned.
                auto call = makeClient();
                std::vector<double> mine;
                int failed = 0;
                for (int r = 0; r < kRequestsPerClient; ++r) {
                    // Failed calls are timed too and count in the percentiles.
                    const auto begin = Clock::now();
                    if (!call()) ++failed;
                    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                }
                // The merge takes the mutex once per thread, after all its calls, so no timed call
                // waits on the lock.
                std::lock_guard lock(mutex);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
                failures += failed;
            });
        for (std::thread& thread : threads) thread.join();
        // Covers the span from spawning the threads to the last join; with UseManualTime this is
        // the iteration time the library reports.
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    std::sort(latencies.begin(), latencies.end());
    // Total requests over the summed iteration time: 4 clients × 25 × 3 = 300 requests over 1.5 s
    // gives 200 req/s.
    Figures figures{static_cast<double>(latencies.size()) / seconds, Percentile(latencies, 0.50),
                    Percentile(latencies, 0.90), Percentile(latencies, 0.99), failures};
    // A later run with the same name and client count replaces this entry.
    Results()[name][clients] = figures;
    state.counters["requests_per_s"] = figures.perSecond;
    state.counters["p50_ms"] = figures.p50;
    state.counters["p90_ms"] = figures.p90;
    state.counters["p99_ms"] = figures.p99;
    state.counters["failures"] = figures.failures;
    state.counters["requests"] = static_cast<double>(latencies.size());
    // The counters are set before the skip, so a run with failures still shows its figures.
    if (failures > 0) state.SkipWithError("some requests failed");
}

// range(1): 1 asks for gzip (the client unpacks each answer), 0 does not.
void BM_PlanPageOverHttp(benchmark::State& state) {
    BenchService& service = BenchService::Get();
    const bool gzip = state.range(1) != 0;
    RunClients(state, gzip ? "http gzip" : "http", [&service, gzip] {
        auto client = std::make_shared<httplib::Client>("127.0.0.1", service.Port());
        client->set_keep_alive(true);
        client->set_read_timeout(60, 0);
        // With gzip on, the client unpacks each answer; the Accept-Encoding header below is what
        // asks the service to pack it.
        client->set_decompress(gzip);
        httplib::Headers headers{{"Authorization", "Bearer " + service.Key()}};
        if (gzip) headers.emplace("Accept-Encoding", "gzip");
        // The call keeps copies of the shared client and the headers, so all 25 calls of a thread
        // reuse one keep-alive client.
        return [client, headers, gzip] {
            const auto result = client->Get("/v1/plan", {{"per-count", std::to_string(kPerCount)}}, headers);
            // Content-Encoding must be present exactly when gzip was asked for, so a plain answer
            // to a gzip request counts as a failure.
            return result && result->status == 200 && result->body.size() > 1000 &&
                   result->has_header("Content-Encoding") == gzip;
        };
    });
}

void BM_PlanPageInProcess(benchmark::State& state) {
    const std::string props = BenchDatabase::Get().Props();
    RunClients(state, "in-process", [&props] {
        // One plan object per client thread, reused across its calls.
        auto plan = std::make_shared<clsArapPlan>();
        return [plan, props] {
            // Each call starts from fresh strings with an empty timeStamp, so no call continues
            // from another call's page.
            std::string properties = props, xml, timeStamp, maxTimeStamp, error;
            return plan->Export(properties, xml, kPerCount, timeStamp, maxTimeStamp, error) && xml.size() > 1000;
        };
    });
}

// The service makes a new object for every request (objects belong to the
// thread that made them, and a worker serves many callers): the same here.
void BM_PlanPageInProcessNewObject(benchmark::State& state) {
    const std::string props = BenchDatabase::Get().Props();
    RunClients(state, "in-process, new object", [&props] {
        return [props] {
            // Built and destroyed inside each call, so every timed call includes the object's
            // construction.
            clsArapPlan plan;
            std::string properties = props, xml, timeStamp, maxTimeStamp, error;
            return plan.Export(properties, xml, kPerCount, timeStamp, maxTimeStamp, error) && xml.size() > 1000;
        };
    });
}

BENCHMARK(BM_PlanPageInProcess)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanPageInProcessNewObject)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
// The product makes six runs: 1, 4 and 16 clients, each plain and gzipped.
BENCHMARK(BM_PlanPageOverHttp)
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->ArgNames({"clients", "gzip"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Returns early without the plain HTTP runs (for example, when a filter left them out), since
// every row is measured against them.
void PrintRatios() {
    const auto& results = Results();
    if (!results.contains("http")) return;
    std::printf("\nHTTP against in-process (page of %d plan entries, %d requests per client and run):\n", kPerCount,
                kRequestsPerClient);
    std::printf("%-24s %8s %12s %12s %12s %12s\n", "against", "clients", "http req/s", "lib req/s", "req/s ratio",
                "p50, p99 x");
    for (const auto& [name, library] : results) {
        // Skips both "http" and "http gzip", leaving only the in-process runs as the other side of
        // each ratio.
        if (name.starts_with("http")) continue;
        for (const auto& [clients, http] : results.at("http")) {
            const auto other = library.find(clients);
            if (other == library.end()) continue;
            // A req/s ratio below 1 means HTTP served fewer requests per second; a p50 ratio of
            // 2.00x means HTTP's median call took twice as long.
            std::printf("%-24s %8d %12.1f %12.1f %11.2fx %6.2fx %5.2fx\n", name.c_str(), clients, http.perSecond,
                        other->second.perSecond, http.perSecond / other->second.perSecond,
                        http.p50 / other->second.p50, http.p99 / other->second.p99);
        }
    }
    if (!results.contains("http gzip")) return;
    std::printf("\ngzip against plain over HTTP:\n");
    std::printf("%8s %12s %12s %12s %10s %10s %10s %10s\n", "clients", "gzip req/s", "plain req/s", "req/s ratio",
                "gzip p50", "plain p50", "gzip p99", "plain p99");
    for (const auto& [clients, gzip] : results.at("http gzip")) {
        const auto plain = results.at("http").find(clients);
        if (plain == results.at("http").end()) continue;
        std::printf("%8d %12.1f %12.1f %11.2fx %8.2fms %8.2fms %8.2fms %8.2fms\n", clients, gzip.perSecond,
                    plain->second.perSecond, gzip.perSecond / plain->second.perSecond, gzip.p50, plain->second.p50,
                    gzip.p99, plain->second.p99);
    }
}

}  // namespace
}  // namespace ovardx::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed after Shutdown, once every selected benchmark has recorded its figures.
    ovardx::bench::PrintRatios();
    return 0;
}
