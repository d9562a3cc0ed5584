// What the import benchmarks measure their imports against: the same rows
// written straight through SQLite's C API, each statement prepared once and
// each document committed in its own durable transaction, as the ERP's
// stand-in components write them. Also the clocks both are timed with, and
// the table dumps that show both wrote the same rows.
#pragma once

#include <sqlite3.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovardx::bench {

// Process CPU time, the part of it spent in the kernel, and wall time of
// one run.
struct RunTimes {
    double cpuSeconds = 0;
    double systemSeconds = 0;
    double wallSeconds = 0;
};

inline double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline double ProcessSystemSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

template <class Run>
RunTimes Measure(Run&& run) {
    const double cpuStart = ProcessCpuSeconds();
    const double systemStart = ProcessSystemSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::forward<Run>(run)();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return RunTimes{ProcessCpuSeconds() - cpuStart, ProcessSystemSeconds() - systemStart, wall};
}

[[noreturn]] inline void FailFloor(sqlite3* db, std::string_view what) {
    throw std::runtime_error(std::string(what) + ": " + (db != nullptr ? sqlite3_errmsg(db) : "no connection"));
}

// One connection, as the stand-ins open theirs: read-write, commits durable
// (synchronous=FULL; the file is in WAL mode already), the log kept.
class FloorConnection {
public:
    explicit FloorConnection(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path);
        }
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA synchronous=FULL");
        int persist = 1;
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    ~FloorConnection() { sqlite3_close_v2(db_); }
    FloorConnection(const FloorConnection&) = delete;
    FloorConnection& operator=(const FloorConnection&) = delete;

    sqlite3* get() const noexcept { return db_; }
    void Exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) FailFloor(db_, sql);
    }

private:
    sqlite3* db_ = nullptr;
};

// A statement prepared once; Run binds a row of values, steps to the end and
// resets.
class FloorStatement {
public:
    FloorStatement(const FloorConnection& connection, const char* sql) : db_(connection.get()) {
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) FailFloor(db_, sql);
    }
    ~FloorStatement() { sqlite3_finalize(stmt_); }
    FloorStatement(const FloorStatement&) = delete;
    FloorStatement& operator=(const FloorStatement&) = delete;

    sqlite3_stmt* get() const noexcept { return stmt_; }

    // Binds values to ?first, ?first+1, ...
    void Bind(const std::vector<sqlite3_value*>& values, int first = 1) {
        for (std::size_t i = 0; i < values.size(); ++i)
            if (sqlite3_bind_value(stmt_, first + static_cast<int>(i), values[i]) != SQLITE_OK) FailFloor(db_, "bind");
    }
    void Run() {
        const int code = sqlite3_step(stmt_);
        sqlite3_reset(stmt_);
        if (code != SQLITE_DONE) FailFloor(db_, sqlite3_sql(stmt_));
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Rows read once, kept as SQLite values to bind again.
class CapturedRows {
public:
    CapturedRows() = default;
    ~CapturedRows() { Free(); }
    CapturedRows(CapturedRows&& other) noexcept : rows_(std::exchange(other.rows_, {})) {}
    CapturedRows& operator=(CapturedRows&& other) noexcept {
        if (this != &other) {
            Free();
            rows_ = std::exchange(other.rows_, {});
        }
        return *this;
    }
    CapturedRows(const CapturedRows&) = delete;
    CapturedRows& operator=(const CapturedRows&) = delete;

    static CapturedRows Read(const FloorConnection& connection, const char* sql) {
        CapturedRows captured;
        FloorStatement select(connection, sql);
        int code;
        while ((code = sqlite3_step(select.get())) == SQLITE_ROW) {
            std::vector<sqlite3_value*> row;
            for (int i = 0; i < sqlite3_column_count(select.get()); ++i)
                row.push_back(sqlite3_value_dup(sqlite3_column_value(select.get(), i)));
            captured.rows_.push_back(std::move(row));
        }
        if (code != SQLITE_DONE) FailFloor(connection.get(), sql);
        return captured;
    }

    const std::vector<std::vector<sqlite3_value*>>& Rows() const noexcept { return rows_; }

private:
    void Free() noexcept {
        for (auto& row : rows_)
            for (sqlite3_value* value : row) sqlite3_value_free(value);
        rows_.clear();
    }
    std::vector<std::vector<sqlite3_value*>> rows_;
};

// Every row sql answers, each value with its storage class, one line a row:
// two files hold the same rows when their dumps are equal.
inline std::string DumpRows(const std::string& path, const char* sql) {
    const FloorConnection connection(path);
    FloorStatement select(connection, sql);
    std::string dump;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(select.get()); ++i) {
            dump += std::to_string(sqlite3_column_type(select.get(), i));
            dump += ':';
            const unsigned char* text = sqlite3_column_text(select.get(), i);
            if (text != nullptr) dump += reinterpret_cast<const char*>(text);
            dump += '|';
        }
        dump += '\n';
    }
    return dump;
}

}  // namespace ovardx::bench
