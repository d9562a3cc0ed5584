/*
 * Keeps the service's counters in ordered maps under one mutex and writes them out as Prometheus
 * text. The Count methods and WatchConnections each take the lock, change their map or field, and
 * return. Exposition takes the same lock and walks every map in key order, so one scrape sees a
 * single consistent snapshot with each family's series sorted by their labels. Small helpers build
 * the pieces: Family writes the HELP and TYPE lines, Label quotes and escapes one label pair,
 * Sample writes one line, and Number prints doubles.
 */
#include "tools/ovardx/serve/Metrics.h"

#include <charconv>
#include <utility>

namespace ovardx::serve {

namespace {

// A label value with backslash, double quote and line feed escaped.
std::string Escaped(std::string_view value) {
    std::string text;
    for (const char c : value) {
        // A backslash or quote gets a backslash put before it and is then copied, and a line feed
        // becomes the two characters backslash and n. A value can therefore never close the quoted
        // label or end the sample line early: a"b is written as a\"b.
        if (c == '\\' || c == '"') text += '\\';
        if (c == '\n') {
            text += "\\n";
            continue;
        }
        text += c;
    }
    return text;
}

// The shortest text that reads back as the same double.
std::string Number(double value) {
    char text[32];
    // std::to_chars with no format gives the shortest form that reads back exactly, so 0.005
    // prints as 0.005 and 1.0 as 1. The only failure is a buffer too small for the text, and then
    // the sample reads NaN.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc{} ? std::string(text, end) : "NaN";
}

void Family(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void Sample(std::string& out, std::string_view name, std::string_view labels, std::string_view value) {
    out.append(name);
    // A sample with no labels, such as the gate refusal counter, is written as a bare name with no
    // braces.
    if (!labels.empty()) out.append("{").append(labels).append("}");
    out.append(" ").append(value).append("\n");
}

std::string Label(std::string_view name, std::string_view value) {
    return std::string(name) + "=\"" + Escaped(value) + "\"";
}

}  // namespace

Metrics::Metrics(std::string version) : version_(std::move(version)) {
    // Series a dashboard expects exist from the start, at 0.
    for (const char* kind : {"plan", "bills", "contracts", "deletions"}) exported_[kind] = 0;
    for (const char* kind : {"contracts", "deletions"}) {
        // Contracts and deletions each get both outcome series and an imported-records series at
        // 0, so all six show before the first import runs.
        imports_[{kind, true}] = 0;
        imports_[{kind, false}] = 0;
        imported_[kind] = 0;
    }
}

void Metrics::CountAnswer(std::string_view endpoint, std::string_view method, int status, double seconds) {
    const std::lock_guard lock(mutex_);
    // Every answer is counted, even one with no duration, and each distinct endpoint, method and
    // status triple becomes its own series.
    ++requests_[{std::string(endpoint), std::string(method), status}];
    // A negative duration marks a request without a complete head: it is counted above but kept
    // out of the histogram, so a histogram's count can be below the request count for its
    // endpoint.
    if (seconds < 0) return;
    auto found = durations_.find(endpoint);
    // find takes the string_view through the transparent std::less<>, so a std::string is built
    // only when the endpoint is new.
    if (found == durations_.end()) found = durations_.emplace(std::string(endpoint), Histogram{}).first;
    Histogram& histogram = found->second;
    std::size_t bucket = 0;
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
    // Above 30 s the search ends at index 12, past the last bucket, and no finite bucket is
    // bumped. count still grows, and the +Inf line is written from count, so these slow answers
    // appear there.
    if (bucket < kBuckets.size()) ++histogram.buckets[bucket];
    ++histogram.count;
    histogram.sum += seconds;
}

void Metrics::CountExported(std::string_view kind, std::int64_t records) {
    // Zero or negative counts return before the lock and create no series for their kind.
    if (records <= 0) return;
    const std::lock_guard lock(mutex_);
    exported_[std::string(kind)] += static_cast<std::uint64_t>(records);
}

void Metrics::CountImport(std::string_view kind, bool saved, std::int64_t records) {
    const std::lock_guard lock(mutex_);
    // An import is counted once whatever its size. Only a positive record count adds to imported_,
    // so an import that changed nothing still shows under its outcome.
    ++imports_[{std::string(kind), saved}];
    if (records > 0) imported_[std::string(kind)] += static_cast<std::uint64_t>(records);
}

void Metrics::CountGateRefusal() {
    const std::lock_guard lock(mutex_);
    ++gateRefusals_;
}

void Metrics::WatchConnections(std::function<int()> open, std::function<int()> inUse) {
    const std::lock_guard lock(mutex_);
    // Both callbacks are replaced under the lock, so a concurrent Exposition never calls one while
    // it is being moved.
    open_ = std::move(open);
    inUse_ = std::move(inUse);
}

std::string Metrics::Exposition() const {
    const std::lock_guard lock(mutex_);
    std::string out;

    Family(out, "ovardx_http_requests_total", "counter", "HTTP answers sent, by endpoint, method and status.");
    for (const auto& [key, count] : requests_) {
        const auto& [endpoint, method, status] = key;
        Sample(out, "ovardx_http_requests_total",
               Label("endpoint", endpoint) + "," + Label("method", method) + "," +
                   Label("status", std::to_string(status)),
               std::to_string(count));
    }

    Family(out, "ovardx_http_request_duration_seconds", "histogram",
           "Time from a request's complete head to its answer being sent, by endpoint.");
    for (const auto& [endpoint, histogram] : durations_) {
        const std::string label = Label("endpoint", endpoint);
        // Buckets are stored per interval, and this running total turns them into the cumulative
        // counts the format wants: stored 2, 1, 0 print as 2, 3, 3.
        std::uint64_t cumulative = 0;
        for (std::size_t i = 0; i < kBuckets.size(); ++i) {
            cumulative += histogram.buckets[i];
            Sample(out, "ovardx_http_request_duration_seconds_bucket", label + "," + Label("le", Number(kBuckets[i])),
                   std::to_string(cumulative));
        }
        // +Inf is written from count, which covers every observation, including those above the
        // last bound.
        Sample(out, "ovardx_http_request_duration_seconds_bucket", label + ",le=\"+Inf\"",
               std::to_string(histogram.count));
        Sample(out, "ovardx_http_request_duration_seconds_sum", label, Number(histogram.sum));
        Sample(out, "ovardx_http_request_duration_seconds_count", label, std::to_string(histogram.count));
    }

    Family(out, "ovardx_records_exported_total", "counter", "Records in the export pages answered, by kind.");
    for (const auto& [kind, count] : exported_)
        Sample(out, "ovardx_records_exported_total", Label("kind", kind), std::to_string(count));

    Family(out, "ovardx_imports_total", "counter", "Imports that ran, by kind and outcome (saved or refused).");
    for (const auto& [key, count] : imports_)
        Sample(out, "ovardx_imports_total",
               Label("kind", key.first) + "," + Label("outcome", key.second ? "saved" : "refused"),
               std::to_string(count));

    Family(out, "ovardx_imported_records_total", "counter",
           "Records the imports changed: contracts saved, documents deleted.");
    for (const auto& [kind, count] : imported_)
        Sample(out, "ovardx_imported_records_total", Label("kind", kind), std::to_string(count));

    Family(out, "ovardx_gate_refusals_total", "counter", "Requests the access gate refused (answered 403).");
    Sample(out, "ovardx_gate_refusals_total", "", std::to_string(gateRefusals_));

    Family(out, "ovardx_connections_open", "gauge", "Open client connections.");
    // The gauge callbacks run while mutex_ is held, so they must not call back into this object:
    // std::mutex is not recursive and such a call would deadlock. An unset callback reads as 0.
    Sample(out, "ovardx_connections_open", "", std::to_string(open_ ? open_() : 0));
    Family(out, "ovardx_connections_in_use", "gauge", "Connections whose request is running in a worker.");
    Sample(out, "ovardx_connections_in_use", "", std::to_string(inUse_ ? inUse_() : 0));

    Family(out, "ovardx_build_info", "gauge", "The service's version, as a label; always 1.");
    Sample(out, "ovardx_build_info", Label("version", version_), "1");
    return out;
}

}  // namespace ovardx::serve
