/*
 * Turns ODBC diagnostic records into the library's errors. DiagnosticsError reads every record of
 * a handle, narrow or wide as the ErrorContext says, joins them into one description and passes it
 * through Redact. Check calls it on a failed return code and picks the FailureKind from the first
 * record's SQLSTATE through FirstSqlState and KindOfSqlState.
 */
#include "odbc_backend/OdbcDiagnostics.h"

#include <sqlext.h>

#include <algorithm>
#include <vector>

#include "odbc_backend/OdbcText.h"

namespace ovardx::odbc {

std::string ErrorContext::Source() const { return "ODBC driver " + (driver.empty() ? std::string("(unnamed)") : driver); }

std::string ErrorContext::Redact(std::string text) const {
    // An empty secret returns the text unchanged, since finding "" would match at every position.
    if (secret.empty()) return text;
    // The search resumes just past the four inserted stars.
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
        text.replace(at, secret.size(), "****");
    return text;
}

ErrorRecord DiagnosticsError(SQLSMALLINT handleType, SQLHANDLE handle, std::int32_t number,
                             const ErrorContext& context, std::string_view fallback) {
    std::string description;
    // Only one of the two loops runs, chosen by utf8Narrow. Each walks records from 1 until the
    // call stops succeeding, which SQL_NO_DATA does after the last record. A null handle skips
    // both loops.
    for (SQLSMALLINT record = 1; handle != SQL_NULL_HANDLE && context.utf8Narrow; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLCHAR> message(4096);
        if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, record, state, &native, message.data(),
                                         static_cast<SQLSMALLINT>(message.size()), &length)))
            break;
        if (!description.empty()) description += "; ";
        // A cut message still reports its full length, so the copy is clamped to the buffer less
        // its terminator: a 5000-character message keeps 4095.
        description += "[" + std::string(reinterpret_cast<const char*>(state), 5) + "] " +
                       std::string(reinterpret_cast<const char*>(message.data()),
                                   std::min<std::size_t>(static_cast<std::size_t>(length), message.size() - 1));
        if (native != 0) description += " (native error " + std::to_string(native) + ")";
    }
    for (SQLSMALLINT record = 1; handle != SQL_NULL_HANDLE && !context.utf8Narrow; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        // Messages of SQL Server reach 4000 characters; ask again when longer.
        std::vector<SQLWCHAR> message(1024);
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, message.data(),
                                      static_cast<SQLSMALLINT>(message.size()), &length);
        // The wide length counts characters. When the buffer was too small, it grows to length + 1
        // for the terminator and the same record is asked for again.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.resize(static_cast<std::size_t>(length) + 1);
            rc = SQLGetDiagRecW(handleType, handle, record, state, &native, message.data(),
                                static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        const auto text = [](const SQLWCHAR* units, std::size_t count) {
            return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(units), count));
        };
        if (!description.empty()) description += "; ";
        description += "[" + text(state, 5) + "] " + text(message.data(), static_cast<std::size_t>(length));
        if (native != 0) description += " (native error " + std::to_string(native) + ")";
    }
    // Gives, for example, "Reading a column failed without a diagnostic record".
    if (description.empty()) description = std::string(fallback) + " failed without a diagnostic record";
    // Redaction applies to the whole joined text, fallback included.
    return ErrorRecord{number, context.Source(), context.Redact(std::move(description))};
}

std::string FirstSqlState(SQLSMALLINT handleType, SQLHANDLE handle) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    // Only the state is wanted. A message cut to 8 units returns SQL_SUCCESS_WITH_INFO, which
    // SQL_SUCCEEDED accepts.
    SQLWCHAR message[8];
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, 1, state, &native, message, 8, &length);
    if (!SQL_SUCCEEDED(rc)) return {};
    return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(state), 5));
}

FailureKind KindOfSqlState(std::string_view state) noexcept {
    // 25006: a read-only transaction was asked to write (a read-only
    // database); 40001: chosen as a deadlock victim; HYT00/HYT01: the query
    // or connection timeout expired; 53xxx (insufficient resources: disk
    // full, out of memory) and 57xxx (operator intervention) as in SQL:2011.
    if (state.starts_with("08") || state.starts_with("53") || state.starts_with("57")) return FailureKind::Unavailable;
    // Whole classes are matched by prefix above; these single states are matched exactly.
    for (std::string_view unavailable : {"HYT00", "HYT01", "40001", "25006", "HY013", "HY001"})
        if (state == unavailable) return FailureKind::Unavailable;
    return FailureKind::Internal;
}

void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::int32_t number, const ErrorContext& context,
           std::string_view what) {
    if (SQL_SUCCEEDED(rc)) return;
    // A null handle has no records to read, so it is always Internal. Otherwise an empty state (no
    // record) is also Internal.
    throw Error(DiagnosticsError(handleType, handle, number, context, what),
                handle == SQL_NULL_HANDLE ? FailureKind::Internal : KindOfSqlState(FirstSqlState(handleType, handle)));
}

}  // namespace ovardx::odbc
