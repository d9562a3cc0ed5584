#pragma once

#include <functional>
#include <string>

#include "ovardx/Export.h"

namespace ovardx {

// A trial run lets a validate-only import call the business components
// exactly as a real import does while nothing of what they write is kept.
//
// While a TrialRun is open on a thread, a business component called on that
// thread that takes part in trials (ContractUpdater::JoinsTrialRuns) makes
// its writes inside a transaction it leaves open, and hands its rollback to
// the trial with EnlistInTrialRun; the component's later calls in the same
// trial write into that same transaction, so they see the earlier writes.
// When the TrialRun ends (its destructor, on every path) each enlisted
// rollback runs once, newest first. A component that cannot keep its writes
// open must not write while TrialRunOpen() is true.
//
// Per thread; trials do not nest (a second TrialRun on the same thread
// raises ovardx::Error, kind Internal). Not copyable.
class OVARDX_EXPORT TrialRun {
public:
    TrialRun();
    ~TrialRun();
    TrialRun(const TrialRun&) = delete;
    TrialRun& operator=(const TrialRun&) = delete;
};

// Whether a TrialRun is open on the calling thread.
OVARDX_EXPORT bool TrialRunOpen() noexcept;

// Registers rollback with the calling thread's trial under key (one per
// transaction the component holds, a database path for example); a second
// registration under the same key replaces the first. Raises
// ovardx::Error (kind Internal) when no trial is open. rollback must not
// throw; what it throws is dropped.
OVARDX_EXPORT void EnlistInTrialRun(const std::string& key, std::function<void()> rollback);

}  // namespace ovardx
