/*
 * Implements the out-of-line helpers of the C boundary. One helper turns the exception being
 * handled into error text that the caller owns. The others raise the Input failures for a NULL
 * object, an object used on a thread other than its owner, and a NULL argument. Guarded then
 * answers these failures with 0 and the error text.
 */
#include "c_api/Boundary.h"

#include "ovardx/Error.h"
#include "session/CallOutcome.h"
#include "session/CaughtError.h"
#include "session/ErrorText.h"
#include "session/MParse.h"

namespace ovardx::capi {

CString CaughtErrorText(const char* props) noexcept {
    // Read first, while the caught exception is still the one being handled, and recorded as the
    // call's failure before any text is built, so LastCallFailure holds the failure even if
    // building the text throws.
    const ErrorRecord record = CaughtErrorRecord();
    CaughtCallFailed();
    try {
        return CopyForCaller(BuildErrorText(record, GetPropFromString(TextIn(props), "Language")));
    } catch (...) {
        return nullptr;
    }
}

void RequireOwnThread(const void* handle, const std::thread::id& owner) {
    // A NULL handle is reported before the thread check, which needs an owner to compare; Use
    // passes a default thread id in that case.
    if (handle == nullptr) RaiseRuntime(errnum::kObjectRequired, "the object is NULL", FailureKind::Input);
    if (owner != std::this_thread::get_id())
        RaiseRuntime(errnum::kInvalidProcedureCall,
                     "the object belongs to another thread; use it on the thread that created it", FailureKind::Input);
}

// Input failure: the argument name is put in front of " is NULL", for example "the object pointer
// is NULL".
void RaiseNullArgument(const char* name) {
    RaiseRuntime(errnum::kInvalidProcedureCall, std::string(name) + " is NULL", FailureKind::Input);
}

}  // namespace ovardx::capi
