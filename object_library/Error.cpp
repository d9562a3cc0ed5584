/*
 * Builds and throws Error exceptions that carry a numbered error record and a FailureKind. Raise
 * throws with a source and text the caller supplies. RaiseRuntime uses kRuntimeSource and a
 * standard description chosen by the number, appending the caller's detail after it. The
 * two-argument RaiseRuntime sets the kind to Internal.
 */
#include "ovardx/Error.h"

#include <utility>

namespace ovardx {

Error::Error(ErrorRecord record, FailureKind kind) : record_(std::move(record)), kind_(kind) {}

Error::Error(std::int32_t number, std::string source, std::string description, FailureKind kind)
    : record_{number, std::move(source), std::move(description)}, kind_(kind) {}

void Raise(std::int32_t number, std::string source, std::string description, FailureKind kind) {
    throw Error(number, std::move(source), std::move(description), kind);
}

namespace {

const char* StandardDescription(std::int32_t number) {
    switch (number) {
        case errnum::kInvalidProcedureCall: return "Invalid procedure call or argument";
        case errnum::kOverflow: return "Overflow";
        case errnum::kTypeMismatch: return "Type mismatch";
        case errnum::kInvalidUseOfNull: return "Invalid use of Null";
        case errnum::kObjectRequired: return "Object required";
        case errnum::kCannotCreateObject: return "Component can't create object";
        case errnum::kDuplicateKey: return "This key is already associated with an element of this collection";
        case errnum::kNoCurrentRecord: return "Either BOF or EOF is True, or the current record has been deleted";
        case errnum::kItemNotFound: return "Item cannot be found in the collection corresponding to the requested name or ordinal";
        // Any number not listed gets this generic text.
        default: return "Application-defined or object-defined error";
    }
}

}  // namespace

void RaiseRuntime(std::int32_t number, std::string detail) {
    RaiseRuntime(number, std::move(detail), FailureKind::Internal);
}

void RaiseRuntime(std::int32_t number, std::string detail, FailureKind kind) {
    std::string description = StandardDescription(number);
    // With kItemNotFound and detail "no field 'x'", the description reads "Item cannot be found
    // ...: no field 'x'". An empty detail leaves the standard text alone.
    if (!detail.empty()) description += ": " + detail;
    throw Error(number, kRuntimeSource, std::move(description), kind);
}

}  // namespace ovardx
