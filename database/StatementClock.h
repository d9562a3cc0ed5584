#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "ovardx/CallControl.h"

namespace ovardx::sqlite {

// ADO's error of a statement stopped before its end ("Query timeout
// expired", DB_E_ABORTLIMITREACHED): by its time limit or by the
// cancellation of its call. Kind Unavailable: nothing was changed.
inline constexpr std::int32_t kStatementInterrupted = static_cast<std::int32_t>(0x80040E31u);

// The time limit of a statement the calling thread starts now: the
// session's CommandTimeout, else the library settings', else
// kDefaultCommandTimeout. Zero means none. Never throws: settings that
// cannot be read give the default.
std::chrono::seconds CurrentCommandTimeout() noexcept;

// Raise kStatementInterrupted with `source`: "The statement exceeded its time
// limit of N s (CommandTimeout)", or "The call was cancelled".
[[noreturn]] void RaiseTimedOut(std::chrono::seconds limit, std::string source);
[[noreturn]] void RaiseCancelled(std::string source);

// The limits of one run of a statement: a deadline CurrentCommandTimeout
// after its start, and the thread's cancellation token at its start. A clock
// that was never started stops nothing.
class StatementClock {
public:
    enum class Verdict { Running, TimedOut, Cancelled };

    StatementClock() = default;
    static StatementClock Start();

    // Cancellation wins over the deadline: a host that cancelled wants to
    // hear that it did.
    Verdict Check() const noexcept;
    std::chrono::seconds Limit() const noexcept { return limit_; }

    // Raises the error of a stopped run (Check's verdict); returns on Running.
    void RaiseIfStopped(const std::string& source) const;

private:
    std::chrono::seconds limit_{0};
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    std::shared_ptr<const CancellationToken> token_;
};

// For its lifetime, `clock` is the clock of the statement that steps on the
// calling thread; a backend that can stop a running statement (SQLite's
// progress handler) asks Current() and stops the statement once its clock
// says so. Nests: the previous clock is the thread's again afterwards.
class RunningStatement {
public:
    explicit RunningStatement(const StatementClock& clock) noexcept;
    ~RunningStatement();
    RunningStatement(const RunningStatement&) = delete;
    RunningStatement& operator=(const RunningStatement&) = delete;

    // The clock of the statement stepping on the calling thread; null when none.
    static const StatementClock* Current() noexcept;

private:
    const StatementClock* previous_;
};

// For its lifetime, the statements the calling thread starts run with
// neither time limit nor cancellation: for the statements that undo work
// (ROLLBACK), which must run in a call that was stopped too, or a kept
// connection would hold its transaction and its locks. Nests.
class UnstoppableStatements {
public:
    UnstoppableStatements() noexcept;
    ~UnstoppableStatements();
    UnstoppableStatements(const UnstoppableStatements&) = delete;
    UnstoppableStatements& operator=(const UnstoppableStatements&) = delete;

    static bool Active() noexcept;

private:
    bool previous_;
};

}  // namespace ovardx::sqlite
