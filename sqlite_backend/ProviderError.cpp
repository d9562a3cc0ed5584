/*
 * Raises provider errors under the provider source, and sorts SQLite result codes into unavailable
 * failures and internal ones.
 */
#include "sqlite_backend/ProviderError.h"

#include <sqlite3.h>

#include <utility>

namespace ovardx::sqlite {

void RaiseProviderError(std::int32_t number, std::string description, FailureKind kind) {
    Raise(number, kProviderSource, std::move(description), kind);
}

FailureKind KindOfSqliteCode(int code) noexcept {
    // Masking with 0xFF reduces an extended code to its primary one, so SQLITE_IOERR_READ (266,
    // that is 10 plus 1 shifted left 8) counts as SQLITE_IOERR.
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_FULL:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_NOMEM:
        case SQLITE_INTERRUPT: return FailureKind::Unavailable;
        default: return FailureKind::Internal;
    }
}

}  // namespace ovardx::sqlite
