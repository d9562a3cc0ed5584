/*
 * Extracts the database path from a "key=value;" connection string. DataSourceOf scans the pieces
 * and records Provider and Data Source (or Database), with later keys overriding earlier ones. It
 * then raises kOpenError for a provider other than SQLite, a missing or empty source, or a "file:"
 * URI when URIs are not allowed. TakeValue reads one value, quoted or bare, and consumes it along
 * with its ';'.
 */
#include "sqlite_backend/ConnectionString.h"

#include <algorithm>
#include <optional>

#include "database/ProviderError.h"
#include "object_library/Text.h"

namespace ovardx::sqlite {

namespace {

// Reads one value from the front of `rest` up to the next ";" (or the end),
// honouring quotes; a doubled quote inside quotes stands for itself.
std::string TakeValue(std::string_view& rest) {
    rest = TrimSpace(rest);
    std::string value;
    // Inside quotes, spaces and semicolons belong to the value.
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        const char quote = rest.front();
        std::size_t i = 1;
        for (; i < rest.size(); ++i) {
            if (rest[i] == quote) {
                // A doubled quote adds one quote and skips the second: 'it''s' gives it's.
                if (i + 1 < rest.size() && rest[i + 1] == quote) {
                    value += quote;
                    ++i;
                    continue;
                }
                break;
            }
            value += rest[i];
        }
        // Reaching the end without a lone closing quote means the quote was never closed.
        if (i >= rest.size()) {
            RaiseProviderError(kOpenError, "Unterminated quoted value in the connection string");
        }
        rest.remove_prefix(i + 1);
        const std::size_t end = rest.find(';');
        // Only spaces may follow the closing quote before the ';'; "'a' b;" raises.
        if (!TrimSpace(rest.substr(0, end)).empty()) {
            RaiseProviderError(kOpenError, "Text after a quoted value in the connection string");
        }
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return value;
    }
    const std::size_t end = rest.find(';');
    // A bare value is trimmed and ends at the next ';', or at the end of the text.
    value = std::string(TrimSpace(rest.substr(0, end)));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return value;
}

}  // namespace

std::string DataSourceOf(std::string_view connectString, bool allowUriFileNames) {
    std::optional<std::string> provider;
    std::optional<std::string> dataSource;
    std::string_view rest = connectString;
    while (!TrimSpace(rest).empty()) {
        const std::size_t equals = rest.find('=');
        const std::size_t semicolon = rest.find(';');
        // A ';' that comes before any '=' ends a piece with no value, which is skipped; with no
        // ';' left, npos is never smaller.
        if (semicolon < equals) {  // an empty or key-only piece
            rest.remove_prefix(semicolon + 1);
            continue;
        }
        // Trailing text with no '=' and no ';' is ignored.
        if (equals == std::string_view::npos) break;
        const std::string_view key = TrimSpace(rest.substr(0, equals));
        rest.remove_prefix(equals + 1);
        std::string value = TakeValue(rest);
        if (EqualsNoCase(key, "Provider")) {
            provider = std::move(value);
        } else if (EqualsNoCase(key, "Data Source") || EqualsNoCase(key, "Database")) {
            dataSource = std::move(value);
        }
    }
    // An absent Provider is accepted; only a named one other than SQLite, matched without case, is
    // refused.
    if (provider && !EqualsNoCase(*provider, "SQLite")) {
        RaiseProviderError(kOpenError, "Provider '" + *provider +
                                           "' is not supported; the connection string must name Provider=SQLite");
    }
    if (!dataSource || dataSource->empty()) {
        RaiseProviderError(kOpenError, "The connection string names no Data Source");
    }
    // The "file:" prefix test ignores case; substr copes with a source shorter than five
    // characters.
    if (!allowUriFileNames && EqualsNoCase(std::string_view(*dataSource).substr(0, 5), "file:")) {
        RaiseProviderError(kOpenError,
                           "The Data Source is an SQLite URI (\"file:...\"), whose options change how the database "
                           "is opened and locked; it is refused unless AllowUriFileNames=1 is configured");
    }
    return *dataSource;
}

}  // namespace ovardx::sqlite
