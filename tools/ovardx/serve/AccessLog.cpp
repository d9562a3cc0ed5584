#include "tools/ovardx/serve/AccessLog.h"

#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

namespace ovardx::serve {

namespace {

using json = nlohmann::ordered_json;

// A client's text in a log line: at most 200 bytes, nothing at all when empty.
json Text(std::string_view text) { return text.empty() ? json(nullptr) : json(std::string(text.substr(0, 200))); }

}  // namespace

void LogAccess(LogSink& log, const HttpRequest& req, const HttpResponse& res, const ApiKey* key,
               std::optional<std::int64_t> records) {
    json line{{"time", UtcNow()},
              {"level", LevelName(LogSink::Level::Info)},
              {"message", "access"},
              {"request_id", Text(req.requestId)},
              {"remote", Text(req.remoteAddress)},
              {"method", Text(req.method)},
              {"path", Text(req.path)},
              {"status", res.status},
              {"bytes", req.method == "HEAD" ? 0 : res.body.size()},
              {"duration_ms", nullptr},
              {"erp_user", key != nullptr ? json(key->user) : json(nullptr)},
              {"key_id", key != nullptr ? json(key->id) : json(nullptr)},
              {"records", records ? json(*records) : json(nullptr)}};
    if (req.start != std::chrono::steady_clock::time_point{}) {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - req.start).count();
        line["duration_ms"] = std::round(static_cast<double>(micros) / 100.0) / 10.0;
    }
    // A path may hold any byte a client sent: replaced where it is not UTF-8.
    log.Write(LogSink::Level::Info, line.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace ovardx::serve
