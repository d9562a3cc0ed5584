#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace ovardx::serve {

// Where the service's lines go. Each line is written whole; any thread may
// write. The command writes to syslog when it runs as a daemon and a
// syslog socket is there, else to standard error; tests keep the lines.
//
// Every line is one JSON object: "time" (RFC 3339, UTC), "level" ("info",
// "warning", "error"), "message", and "request_id" when the line was
// written while a request was served on that thread (see RequestLogScope).
// Access lines add their own members (LogAccess).
class LogSink {
public:
    enum class Level { Info, Warning, Error };

    virtual ~LogSink() = default;
    // Writes one finished line as it stands.
    virtual void Write(Level level, std::string_view line) = 0;

    void Info(std::string_view message) { Write(Level::Info, LogLine(Level::Info, message)); }
    void Warning(std::string_view message) { Write(Level::Warning, LogLine(Level::Warning, message)); }
    void Error(std::string_view message) { Write(Level::Error, LogLine(Level::Error, message)); }

    // The JSON line of a message, with the calling thread's request id.
    static std::string LogLine(Level level, std::string_view message);
};

// Names the request the calling thread works on while the object lives, so
// that every line the thread logs meanwhile carries its id. Scopes nest.
class RequestLogScope {
public:
    explicit RequestLogScope(std::string_view requestId);
    ~RequestLogScope();
    RequestLogScope(const RequestLogScope&) = delete;
    RequestLogScope& operator=(const RequestLogScope&) = delete;

private:
    std::string previous_;
};

// The id of the request the calling thread works on; empty outside one.
std::string_view CurrentRequestId();

// "info", "warning", "error".
std::string_view LevelName(LogSink::Level level);

// Lines on standard error.
std::unique_ptr<LogSink> StandardErrorLog();
// Lines to syslog, facility daemon, as "ovardx-serve".
std::unique_ptr<LogSink> SyslogLog();

// Whether a syslog daemon's socket is at path: without one, syslog(3)
// drops every line.
bool SyslogSocketPresent(const std::filesystem::path& path = "/dev/log");

// The current time as "2025-01-31T12:34:56.789Z".
std::string UtcNow();

}  // namespace ovardx::serve
