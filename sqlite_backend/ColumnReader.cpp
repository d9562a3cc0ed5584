/*
 * Turns a column of the current SQLite row into a Variant by combining the wanted ColumnType with
 * the value's storage class. ReadColumn returns NULL for NULL storage, then dispatches to a reader
 * for the type. Each reader converts the storage classes it can, parses text where that makes
 * sense, and otherwise raises a provider error naming the column and its text. ByStorage takes the
 * value as stored.
 */
#include "sqlite_backend/ColumnReader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "database/ProviderError.h"
#include "object_library/Text.h"
#include "ovardx/DateTime.h"

namespace ovardx::sqlite {

namespace {

// Marked noreturn so that each reader can end with this call and needs no return after it.
[[noreturn]] void RaiseBadValue(const Statement& statement, int column, std::string_view typeName,
                                std::string_view value) {
    RaiseProviderError(kStatementError, "Column '" + statement.ColumnName(column) + "' holds '" +
                                            std::string(value) + "', which is not a valid " +
                                            std::string(typeName) + " value");
}

// Stricter than strtod alone: empty text, leading whitespace (which strtod would skip) and
// trailing characters other than spaces are refused. "2.5 " gives 2.5, while " 2.5", "2.5x" and
// "abc" give nullopt, since for "abc" end stays at 'a'.
std::optional<double> ParseDouble(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    while (*end == ' ') ++end;
    if (*end != '\0' || IsAsciiSpace(text.front())) return std::nullopt;
    return value;
}

// Fills the bytes from index 7 down with the lowest byte first, so the most significant byte comes
// first: 258 gives 00 00 00 00 00 00 01 02. Negative values keep their two's-complement bits.
Bytes BigEndian(std::int64_t value) {
    Bytes bytes(8);
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = 7; i >= 0; --i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
    return bytes;
}

Variant ByStorage(const Statement& statement, int column, StorageClass storage) {
    switch (storage) {
        case StorageClass::Integer: return Variant(statement.ColumnInt64(column));
        case StorageClass::Float: return Variant(statement.ColumnDouble(column));
        case StorageClass::Text: return Variant(statement.ColumnText(column));
        case StorageClass::Blob: return Variant(statement.ColumnBlob(column));
        case StorageClass::Null: break;
    }
    return Variant::Null();
}

// Only text storage is parsed; an integer or real in a date column raises even when it looks like
// a date, and the message shows its text form.
Variant ReadDate(const Statement& statement, int column, StorageClass storage) {
    const std::string text = statement.ColumnText(column);
    if (storage == StorageClass::Text) {
        if (auto date = DateTime::Parse(text)) return Variant(*date);
    }
    RaiseBadValue(statement, column, "date", text);
}

// Integers and reals are converted by SQLite; any other storage is read as text and must parse
// fully.
Variant ReadDouble(const Statement& statement, int column, StorageClass storage) {
    switch (storage) {
        case StorageClass::Integer:
        case StorageClass::Float: return Variant(statement.ColumnDouble(column));
        default: break;
    }
    const std::string text = statement.ColumnText(column);
    if (auto value = ParseDouble(text)) return Variant(*value);
    RaiseBadValue(statement, column, "number", text);
}

Variant ReadInteger(const Statement& statement, int column, StorageClass storage) {
    switch (storage) {
        case StorageClass::Integer: return Variant(statement.ColumnInt64(column));
        case StorageClass::Float: {
            // Integer affinity keeps 2.5 as a real; do not cut it to 2.
            const double value = statement.ColumnDouble(column);
            // Whole reals below 9.2e18 in magnitude lie inside the int64 range (about 9.22e18), so
            // the cast is defined. 3.0 gives 3, while 2.5 and 1e19 stay doubles.
            if (value == std::trunc(value) && std::abs(value) < 9.2e18) {
                return Variant(static_cast<std::int64_t>(value));
            }
            return Variant(value);
        }
        default: break;
    }
    const std::string text = statement.ColumnText(column);
    std::int64_t value = 0;
    // from_chars must consume the whole text and accepts no '+' or spaces, so "12" gives 12 but
    // "+12", " 12" and "" raise.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return Variant(value);
    RaiseBadValue(statement, column, "integer", text);
}

// Numbers are true when nonzero; text must be "true" or "false" in any case, or "1" or "0", so
// "yes" raises.
Variant ReadBoolean(const Statement& statement, int column, StorageClass storage) {
    switch (storage) {
        case StorageClass::Integer: return Variant(statement.ColumnInt64(column) != 0);
        case StorageClass::Float: return Variant(statement.ColumnDouble(column) != 0.0);
        default: break;
    }
    const std::string text = statement.ColumnText(column);
    if (EqualsNoCase(text, "true") || text == "1") return Variant(true);
    if (EqualsNoCase(text, "false") || text == "0") return Variant(false);
    RaiseBadValue(statement, column, "bit", text);
}

// Only integer storage is turned into bytes; every other storage, text included, is returned as
// the column's blob bytes.
Variant ReadBytes(const Statement& statement, int column, StorageClass storage) {
    if (storage == StorageClass::Integer) {
        return Variant(BigEndian(statement.ColumnInt64(column)));
    }
    return Variant(statement.ColumnBlob(column));
}

}  // namespace

Variant ReadColumn(const Statement& statement, int column, ColumnType type) {
    const StorageClass storage = statement.ColumnStorage(column);
    // Checked before the type switch, so no reader ever sees a NULL value.
    if (storage == StorageClass::Null) return Variant::Null();
    switch (type) {
        case ColumnType::DateTime: return ReadDate(statement, column, storage);
        case ColumnType::Bytes: return ReadBytes(statement, column, storage);
        case ColumnType::Double: return ReadDouble(statement, column, storage);
        case ColumnType::Integer: return ReadInteger(statement, column, storage);
        case ColumnType::Boolean: return ReadBoolean(statement, column, storage);
        // Text is returned whatever the storage class, using SQLite's own text conversion.
        case ColumnType::Text: return Variant(statement.ColumnText(column));
        case ColumnType::ByStorage: break;
    }
    return ByStorage(statement, column, storage);
}

}  // namespace ovardx::sqlite
