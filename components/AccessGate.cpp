#include "ovardx/AccessGate.h"

#include "components/BuiltInComponents.h"
#include "session/AccessCheck.h"
#include "session/CallOutcome.h"
#include "session/CaughtError.h"
#include "session/ErrorText.h"

namespace ovardx {

bool CheckAccess(const std::string& propsString, std::string& error) noexcept {
    try {
        EnsureBuiltInComponents();  // the gate's connection is made by ProgID
        error.clear();
        // The gate records its own refusal or failure for LastCallFailure.
        if (!AuthorizeSession(propsString, error)) return false;
        return CallSucceeded();
    } catch (...) {
        try {
            error = BuildErrorText(CaughtErrorRecord(), "chs");
        } catch (...) {
            error.clear();  // out of memory: the recorded failure still says why
        }
        return CaughtCallFailed();
    }
}

}  // namespace ovardx
