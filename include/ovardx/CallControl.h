#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "ovardx/Error.h"
#include "ovardx/Export.h"

namespace ovardx {

// Text for logs and metrics: "none", "input", "not-found", "access-refused",
// "unavailable", "internal".
OVARDX_EXPORT const char* FailureKindName(FailureKind kind) noexcept;

// The failure of the calling thread's last public call: the record it put
// into strError and its kind. A call that answers true leaves Kind None.
struct CallFailure {
    FailureKind Kind = FailureKind::None;
    ErrorRecord Record;
};
OVARDX_EXPORT CallFailure LastCallFailure() noexcept;

// The library's own side of LastCallFailure: public methods record what they
// answered. Not for hosts.
OVARDX_EXPORT void RecordCallFailure(CallFailure failure) noexcept;

// Stops the calls of a thread from another one. A host gives the thread a
// token before a call (SetThreadCancellation) and may Cancel it from any
// thread while the call runs: the statement running then, or the next one,
// fails with the statement-interrupted error (0x80040E31, "The call was
// cancelled", kind Unavailable), the call answers false and moves no bound. Cancelling is sticky until the thread's
// token is replaced.
class OVARDX_EXPORT CancellationToken {
public:
    void Cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool Cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
};

// The token the calling thread's calls watch (nullptr: none, the default).
OVARDX_EXPORT void SetThreadCancellation(std::shared_ptr<const CancellationToken> token) noexcept;
OVARDX_EXPORT std::shared_ptr<const CancellationToken> ThreadCancellation() noexcept;

// Every statement a call runs has a time limit. The default is 30 seconds;
// the library settings (value "CommandTimeout" beside "BusyTimeout" in the
// configuration file) change it for the process, "CommandTimeout=N" in the
// property string for one call. N is whole seconds; 0 means no limit. A
// statement over its limit fails the call with error 0x80040E31, "The
// statement exceeded its time limit of N s (CommandTimeout)" (kind
// Unavailable), and moves no bound.
inline constexpr std::chrono::seconds kDefaultCommandTimeout{30};

}  // namespace ovardx
