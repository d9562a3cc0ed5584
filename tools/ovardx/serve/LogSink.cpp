/*
 * Builds the service's one-line JSON log entries and the two sinks that carry them: standard
 * error, serialised by a mutex, or syslog, with levels mapped to priorities. A thread-local
 * request id, set and restored by RequestLogScope, is added to every line that thread formats. The
 * id therefore comes from the thread that calls LogLine, not from the sink that writes the line.
 * UtcNow supplies each line's millisecond UTC timestamp.
 */
#include "tools/ovardx/serve/LogSink.h"

#include <syslog.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <nlohmann/json.hpp>

namespace ovardx::serve {

namespace {

// One per thread, so concurrent workers tag only their own lines; empty means no request is in
// scope.
thread_local std::string currentRequestId;

class StandardError final : public LogSink {
public:
    void Write(Level, std::string_view line) override {
        // The line carries its own time.
        const std::string text = std::string(line) + "\n";
        // The lock covers the write and the flush, so lines from different threads never
        // interleave.
        std::lock_guard lock(mutex_);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }

private:
    std::mutex mutex_;
};

class Syslog final : public LogSink {
public:
    Syslog() { ::openlog("ovardx-serve", LOG_PID, LOG_DAEMON); }
    ~Syslog() override { ::closelog(); }
    Syslog(const Syslog&) = delete;
    Syslog& operator=(const Syslog&) = delete;

    void Write(Level level, std::string_view line) override {
        // Info, and any level other than Error or Warning, falls to LOG_INFO.
        const int priority = level == Level::Error ? LOG_ERR : level == Level::Warning ? LOG_WARNING : LOG_INFO;
        ::syslog(priority, "%.*s", static_cast<int>(line.size()), line.data());
    }
};

}  // namespace

std::string LogSink::LogLine(Level level, std::string_view message) {
    nlohmann::ordered_json line{{"time", UtcNow()}, {"level", LevelName(level)}};
    if (!currentRequestId.empty()) line["request_id"] = currentRequestId;
    line["message"] = message;
    // Error texts may hold bytes that are not UTF-8: replaced, never thrown over.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The enclosing id is moved aside and put back by the destructor, so nested scopes unwind to the
// outer request's id.
RequestLogScope::RequestLogScope(std::string_view requestId) : previous_(std::move(currentRequestId)) {
    currentRequestId = requestId;
}

RequestLogScope::~RequestLogScope() { currentRequestId = std::move(previous_); }

std::string_view CurrentRequestId() { return currentRequestId; }

std::string_view LevelName(LogSink::Level level) {
    switch (level) {
        case LogSink::Level::Warning: return "warning";
        case LogSink::Level::Error: return "error";
        case LogSink::Level::Info: break;
    }
    return "info";
}

std::unique_ptr<LogSink> StandardErrorLog() { return std::make_unique<StandardError>(); }

std::unique_ptr<LogSink> SyslogLog() { return std::make_unique<Syslog>(); }

bool SyslogSocketPresent(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload turns a missing path or a failed stat into false instead of an
    // exception.
    return std::filesystem::is_socket(path, error);
}

std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Only the sub-second part is kept: 1706704496789 ms since the epoch gives 789.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // strftime fills 19 characters, and ".789Z" brings the text to 24, within the 32-byte buffer.
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
    return text;
}

}  // namespace ovardx::serve
