/*
 * Per-thread limits of a running statement: a time limit taken from the session or the settings, a
 * deadline fixed at Start, and the thread's cancellation token. Two thread-local markers hold the
 * clock of the statement now stepping and a scope in which statements must not be stopped.
 * RunningStatement and UnstoppableStatements save the thread's previous value and restore it on
 * destruction, so their scopes nest.
 */
#include "database/StatementClock.h"

#include <utility>

#include "object_library/SessionCommandTimeout.h"
#include "ovardx/Error.h"
#include "registry/LibrarySettings.h"

namespace ovardx::sqlite {

namespace {

// Each thread sees its own clock, null when no statement is stepping.
thread_local const StatementClock* t_running = nullptr;
thread_local bool t_unstoppable = false;

}  // namespace

std::chrono::seconds CurrentCommandTimeout() noexcept {
    // A session limit is returned whenever one is set, even zero, so a session's 0 means no limit
    // whatever the settings say.
    if (const auto limit = SessionCommandTimeout()) return *limit;
    try {
        return std::chrono::seconds(ThreadSettings().commandTimeoutSeconds);
    } catch (...) {
        return kDefaultCommandTimeout;
    }
}

void RaiseTimedOut(std::chrono::seconds limit, std::string source) {
    Raise(kStatementInterrupted, std::move(source),
          "The statement exceeded its time limit of " + std::to_string(limit.count()) + " s (CommandTimeout)",
          FailureKind::Unavailable);
}

void RaiseCancelled(std::string source) {
    Raise(kStatementInterrupted, std::move(source), "The call was cancelled", FailureKind::Unavailable);
}

StatementClock StatementClock::Start() {
    StatementClock clock;
    clock.limit_ = CurrentCommandTimeout();
    // A limit of zero or less leaves the deadline at max, so Check never times out.
    if (clock.limit_.count() > 0) {
        const auto now = std::chrono::steady_clock::now();
        // A limit beyond the clock's range is no limit.
        if (clock.limit_ < std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::time_point::max() - now))
            clock.deadline_ = now + clock.limit_;
    }
    // The token is taken at the start; a cancellation made later through it is still seen by
    // Check.
    clock.token_ = ThreadCancellation();
    return clock;
}

StatementClock::Verdict StatementClock::Check() const noexcept {
    if (token_ && token_->Cancelled()) return Verdict::Cancelled;
    if (deadline_ != std::chrono::steady_clock::time_point::max() && std::chrono::steady_clock::now() >= deadline_)
        return Verdict::TimedOut;
    return Verdict::Running;
}

void StatementClock::RaiseIfStopped(const std::string& source) const {
    switch (Check()) {
        case Verdict::Running: return;
        // RaiseTimedOut is noreturn, so control never falls into the cancelled case.
        case Verdict::TimedOut: RaiseTimedOut(limit_, source);
        case Verdict::Cancelled: RaiseCancelled(source);
    }
}

// std::exchange installs the clock and keeps the one it replaces for the destructor.
RunningStatement::RunningStatement(const StatementClock& clock) noexcept : previous_(std::exchange(t_running, &clock)) {}

RunningStatement::~RunningStatement() { t_running = previous_; }

const StatementClock* RunningStatement::Current() noexcept { return t_running; }

// Saves the previous flag, so a nested scope leaves the outer one active when it ends.
UnstoppableStatements::UnstoppableStatements() noexcept : previous_(std::exchange(t_unstoppable, true)) {}

UnstoppableStatements::~UnstoppableStatements() { t_unstoppable = previous_; }

bool UnstoppableStatements::Active() noexcept { return t_unstoppable; }

}  // namespace ovardx::sqlite
