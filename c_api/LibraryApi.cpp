// What the C interface adds around the classes: version, memory, the access
// check, the ERP's component stand-ins and the thread's message hook.
#include <cstdlib>

#include "c_api/Boundary.h"
#include "c_api/UserInterrupt.h"
#include "erp/ErpComponents.h"
#include "ovardx/AccessGate.h"
#include "ovardx/CallControl.h"
#include "ovardx/Error.h"
#include "ovardx/MessageHook.h"
#include "ovardx/ovardx.h"

namespace ovardx::capi {

// Error 18, raised when the caller's progress callback or message hook answers nonzero.
void RaiseUserInterrupt() { Raise(18, kRuntimeSource, "User interrupt occurred"); }

namespace {

// Maps the C++ failure kinds to the public C constants.
int FailureKindNumber(ovardx::FailureKind kind) noexcept {
    switch (kind) {
        case ovardx::FailureKind::None: return OVARDX_FAILURE_NONE;
        case ovardx::FailureKind::Input: return OVARDX_FAILURE_INPUT;
        case ovardx::FailureKind::NotFound: return OVARDX_FAILURE_NOT_FOUND;
        case ovardx::FailureKind::AccessRefused: return OVARDX_FAILURE_ACCESS_REFUSED;
        case ovardx::FailureKind::Unavailable: return OVARDX_FAILURE_UNAVAILABLE;
        case ovardx::FailureKind::Internal: return OVARDX_FAILURE_INTERNAL;
    }
    // Reached only for a value outside the enumerators.
    return OVARDX_FAILURE_INTERNAL;
}

}  // namespace

}  // namespace ovardx::capi

using namespace ovardx::capi;

extern "C" {

const char* ovardx_libversion(void) { return OVARDX_VERSION; }

int ovardx_libversion_number(void) { return OVARDX_VERSION_NUMBER; }

// Releases text handed back by the caller with std::free.
void ovardx_free(void* text) { std::free(text); }

// The kind of the failure recorded by the last call. Calls through Guarded that succeed record an
// empty failure.
int ovardx_last_failure_kind(void) { return FailureKindNumber(ovardx::LastCallFailure().Kind); }

const char* ovardx_last_failure_kind_name(void) { return ovardx::FailureKindName(ovardx::LastCallFailure().Kind); }

int ovardx_check_access(const char* props, char** error) {
    if (error != nullptr) *error = nullptr;
    return Guarded(props, error, [&] {
        std::string text;
        // CheckAccess records its own refusal or failure. A false answer hands its text over, and
        // Guarded answers 0 without overwriting that record.
        const bool admitted = ovardx::CheckAccess(TextIn(props), text);
        if (!admitted) HandOver(error, CopyForCaller(text));
        return admitted;
    });
}

int ovardx_register_erp_stand_ins(char** error) {
    if (error != nullptr) *error = nullptr;
    return Guarded(nullptr, error, [] {
        ovardx::erp::RegisterErpComponents();
        return true;
    });
}

int ovardx_set_message_hook(ovardx_message_hook hook, void* user) {
    return Guarded(nullptr, nullptr, [&] {
        if (hook == nullptr) {
            ovardx::SetMessageHook({});
        } else {
            ovardx::SetMessageHook([hook, user] {
                // As with progress callbacks, a nonzero answer from the hook raises the user
                // interrupt in the call that is pumping messages.
                if (hook(user) != 0) RaiseUserInterrupt();
            });
        }
        return true;
    });
}

}  // extern "C"
