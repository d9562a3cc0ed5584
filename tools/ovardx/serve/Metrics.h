#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

namespace ovardx::serve {

// The service's counters, exposed at /metrics in the Prometheus text format
// (version 0.0.4). Every method may be called from any thread.
//
//   ovardx_http_requests_total{endpoint,method,status}      answers sent
//   ovardx_http_request_duration_seconds{endpoint}           histogram, head complete to answer out
//   ovardx_records_exported_total{kind}                      records in the pages answered
//   ovardx_imports_total{kind,outcome="saved|refused"}       imports that ran
//   ovardx_imported_records_total{kind}                      contracts saved, documents deleted
//   ovardx_gate_refusals_total                               answers 403: the access gate refused the ERP user
//   ovardx_connections_open, ovardx_connections_in_use       gauges, read at each scrape
//   ovardx_build_info{version}                               1
//
// Labels take only values the service chose (endpoint names, known
// methods), never a client's text, so the number of series stays bounded.
class Metrics {
public:
    explicit Metrics(std::string version);
    Metrics(const Metrics&) = delete;
    Metrics& operator=(const Metrics&) = delete;

    // One answer. endpoint and method are labels as they stand; seconds < 0
    // when the request never had a complete head (no duration to observe).
    void CountAnswer(std::string_view endpoint, std::string_view method, int status, double seconds);
    void CountExported(std::string_view kind, std::int64_t records);
    void CountImport(std::string_view kind, bool saved, std::int64_t records);
    void CountGateRefusal();

    // Where the connection gauges are read; unset, they are 0.
    void WatchConnections(std::function<int()> open, std::function<int()> inUse);

    // The whole exposition, each family once with its HELP and TYPE.
    std::string Exposition() const;

    // The upper bounds of the duration histogram's buckets, in seconds.
    static constexpr std::array<double, 12> kBuckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                     0.5,   1.0,  2.5,   5.0,  10.0, 30.0};

private:
    struct Histogram {
        std::array<std::uint64_t, kBuckets.size()> buckets{};  // not cumulative
        std::uint64_t count = 0;
        double sum = 0;
    };

    const std::string version_;
    mutable std::mutex mutex_;
    std::map<std::tuple<std::string, std::string, int>, std::uint64_t> requests_;
    std::map<std::string, Histogram, std::less<>> durations_;
    std::map<std::string, std::uint64_t, std::less<>> exported_;
    std::map<std::pair<std::string, bool>, std::uint64_t> imports_;
    std::map<std::string, std::uint64_t, std::less<>> imported_;
    std::uint64_t gateRefusals_ = 0;
    std::function<int()> open_;
    std::function<int()> inUse_;
};

}  // namespace ovardx::serve
