#pragma once

#include "ovardx/CallControl.h"

namespace ovardx {

// What a public method answers, recorded for LastCallFailure on the way out.
// Each method answers through exactly one of these at each of its exits.

// Records that the call succeeded; answers true.
bool CallSucceeded() noexcept;

// Records the failure; answers false.
bool CallFailed(FailureKind kind, ErrorRecord record) noexcept;

// Records the failure of the exception being handled (its kind and record,
// see CaughtCallFailure); answers false. Call it only inside a catch block.
bool CaughtCallFailed() noexcept;

// The failure of the exception being handled: an ovardx::Error gives its
// kind and record, running out of memory is Unavailable, anything else
// Internal. Call it only inside a catch block. Never throws.
CallFailure CaughtCallFailure() noexcept;

// Records the outcome of a call that answered `answer` with a component's
// message (a reader's or writer's) in `message` and no error record: kind
// `kindIfFailed`, the message as description, the component as source.
bool CallAnswered(bool answer, FailureKind kindIfFailed, const char* component, const std::string& message) noexcept;

}  // namespace ovardx
