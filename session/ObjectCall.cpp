/*
 * Builds the refusal text for a nested call and records that refusal as the call's Input failure;
 * if building it throws, the untranslated default text is answered instead.
 */
#include "session/ObjectCall.h"

#include "ovardx/Error.h"
#include "session/CallOutcome.h"
#include "session/ErrorText.h"
#include "session/LocalizedText.h"

namespace ovardx {

std::string NestedCallRefusal(std::string_view source, const std::string& language) noexcept {
    try {
        ErrorRecord record{errnum::kApplicationError, std::string(source), LoadLocalizedText(kNestedCallText, language)};
        // The text is built while record is still intact, before record is moved into CallFailed.
        std::string text = BuildErrorText(record, language);
        CallFailed(FailureKind::Input, std::move(record));
        return text;
    } catch (...) {
        // The failure is still recorded, now with an empty record.
        CallFailed(FailureKind::Input, {});
        return kNestedCallText;
    }
}

}  // namespace ovardx
