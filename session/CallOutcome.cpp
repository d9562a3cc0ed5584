/*
 * Turns a public method's result into its answer and records the outcome as the thread's last call
 * failure: an empty failure on success, or a kind and a record otherwise.
 */
#include "session/CallOutcome.h"

#include <new>
#include <utility>

#include "session/CaughtError.h"

namespace ovardx {

bool CallSucceeded() noexcept {
    RecordCallFailure({});
    return true;
}

bool CallFailed(FailureKind kind, ErrorRecord record) noexcept {
    RecordCallFailure({kind, std::move(record)});
    return false;
}

CallFailure CaughtCallFailure() noexcept {
    FailureKind kind = FailureKind::Internal;
    try {
        // Rethrows the exception being handled so it can be classified. If no exception is being
        // handled, this calls std::terminate.
        throw;
    } catch (const Error& error) {
        kind = error.kind();
    } catch (const std::bad_alloc&) {
        kind = FailureKind::Unavailable;
    } catch (...) {
    }
    return CallFailure{kind, CaughtErrorRecord()};
}

bool CaughtCallFailed() noexcept {
    RecordCallFailure(CaughtCallFailure());
    return false;
}

bool CallAnswered(bool answer, FailureKind kindIfFailed, const char* component, const std::string& message) noexcept {
    if (answer) return CallSucceeded();
    try {
        return CallFailed(kindIfFailed, ErrorRecord{0, component, message});
    } catch (...) {
        // Building the record copies message and may throw; even then the kind is recorded.
        return CallFailed(kindIfFailed, {});
    }
}

}  // namespace ovardx
