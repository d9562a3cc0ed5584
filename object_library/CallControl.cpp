/*
 * Keeps per-thread call state: the last recorded failure, the cancellation token and the session's
 * statement time limit. Each is thread_local, so a thread reads back only what was set on that
 * same thread. The setters store a value and the getters hand back a copy, so work must be set up
 * on the thread that later reads the state.
 */
#include "ovardx/CallControl.h"

#include "object_library/SessionCommandTimeout.h"

namespace ovardx {

namespace {

thread_local CallFailure t_lastFailure;
thread_local std::shared_ptr<const CancellationToken> t_cancellation;
thread_local std::optional<std::chrono::seconds> t_sessionCommandTimeout;

}  // namespace

const char* FailureKindName(FailureKind kind) noexcept {
    switch (kind) {
        case FailureKind::None: return "none";
        case FailureKind::Input: return "input";
        case FailureKind::NotFound: return "not-found";
        case FailureKind::AccessRefused: return "access-refused";
        case FailureKind::Unavailable: return "unavailable";
        case FailureKind::Internal: return "internal";
    }
    // Reached only when kind holds a value that matches no enumerator, such as one produced by a
    // cast.
    return "internal";
}

CallFailure LastCallFailure() noexcept { return t_lastFailure; }

void RecordCallFailure(CallFailure failure) noexcept {
    try {
        t_lastFailure = std::move(failure);
    } catch (...) {
        // If the assignment throws, the kind is still kept with its other part left empty, so the
        // noexcept promise holds.
        t_lastFailure = CallFailure{failure.Kind, {}};
    }
}

void SetThreadCancellation(std::shared_ptr<const CancellationToken> token) noexcept {
    t_cancellation = std::move(token);
}

std::shared_ptr<const CancellationToken> ThreadCancellation() noexcept { return t_cancellation; }

void SetSessionCommandTimeout(std::optional<std::chrono::seconds> limit) noexcept { t_sessionCommandTimeout = limit; }

std::optional<std::chrono::seconds> SessionCommandTimeout() noexcept { return t_sessionCommandTimeout; }

}  // namespace ovardx
