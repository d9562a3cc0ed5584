/*
 * Keeps two thread-local values: the failure of the thread's last call, written by
 * RecordCallFailure and read by LastCallFailure, and the cancellation token for calls on this
 * thread.
 */
#include "ovardx/CallControl.h"

namespace ovardx {

namespace {

thread_local CallFailure t_lastFailure;
thread_local std::shared_ptr<const CancellationToken> t_cancellation;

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
    // Reached only for a value outside the listed kinds.
    return "internal";
}

CallFailure LastCallFailure() noexcept { return t_lastFailure; }

void RecordCallFailure(CallFailure failure) noexcept {
    try {
        t_lastFailure = std::move(failure);
    } catch (...) {
        // If the move assignment throws, the kind is still recorded, with an empty record.
        t_lastFailure = CallFailure{failure.Kind, {}};
    }
}

void SetThreadCancellation(std::shared_ptr<const CancellationToken> token) noexcept {
    t_cancellation = std::move(token);
}

std::shared_ptr<const CancellationToken> ThreadCancellation() noexcept { return t_cancellation; }

}  // namespace ovardx
