/*
 * Raises provider errors under the fixed source kProviderSource, leaving the number, text and kind
 * to the caller.
 */
#include "database/ProviderError.h"

#include <utility>

namespace ovardx::sqlite {

void RaiseProviderError(std::int32_t number, std::string description, FailureKind kind) {
    Raise(number, kProviderSource, std::move(description), kind);
}

}  // namespace ovardx::sqlite
