/*
 * Reads one column of an ODBC result row into a Variant with SQLGetData. ClassifyColumn picks a
 * ColumnType from the driver's type name and falls back to the SQL type code. ReadColumnValue
 * dispatches on that type: fixed-size values take one call, while binary values and text are read
 * in pieces, text as UTF-16 converted to UTF-8. A NULL indicator becomes Variant::Null, and every
 * failing call raises through Check with the caller's ErrorContext.
 */
#include "odbc_backend/OdbcColumns.h"

#include <sqlext.h>

#include <cstdint>
#include <optional>

#include "odbc_backend/OdbcDiagnostics.h"
#include "odbc_backend/OdbcText.h"
#include "database/ProviderError.h"

namespace ovardx::odbc {

namespace {

// The buffer of each SQLGetData call. It is even, so a text piece less its two-byte terminator
// never splits a UTF-16 unit.
constexpr std::size_t kPieceBytes = 16 * 1024;

// Reads a variable-length value in pieces: binary as it is, text as
// UTF-16 (each piece the driver ends with a terminator, which is dropped).
std::optional<std::string> ReadPieces(SQLHANDLE statement, SQLUSMALLINT column, SQLSMALLINT cType,
                                      const ErrorContext& context) {
    // For text the driver spends the last unit of each piece on a terminator that is not part of
    // the value. Binary pieces have none.
    const std::size_t terminator = cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0;
    std::string value;
    std::string piece(kPieceBytes, '\0');
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement, column, cType, piece.data(), static_cast<SQLLEN>(piece.size()),
                                        &indicator);
        // SQLGetData gives SQL_NO_DATA once the last piece has been returned. If that happens on
        // the first call, the result is an empty string, not null.
        if (rc == SQL_NO_DATA) break;
        Check(rc, SQL_HANDLE_STMT, statement, sqlite::kStatementError, context, "Reading a column");
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        // A piece that did not hold the rest says so with SQL_SUCCESS_WITH_INFO
        // (01004); its length is then the total left, or SQL_NO_TOTAL.
        const bool truncated = rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL ||
                                                               static_cast<std::size_t>(indicator) + terminator > piece.size());
        // For 40000 bytes of text, the first piece reports 40000 left and 40002 exceeds 16384, so
        // 16382 bytes are kept. The second reports 23618 and keeps 16382. The third reports 7236,
        // fits, and ends the loop with all 40000 bytes.
        const std::size_t bytes =
            truncated ? piece.size() - terminator : static_cast<std::size_t>(indicator);
        // When the piece fits, indicator holds its own length without the terminator.
        value.append(piece.data(), bytes);
        if (!truncated) break;
    }
    return value;
}

std::optional<std::string> ReadText(SQLHANDLE statement, SQLUSMALLINT column, const ErrorContext& context) {
    const auto units = ReadPieces(statement, column, SQL_C_WCHAR, context);
    if (!units) return std::nullopt;
    // The byte count is halved to count UTF-16 code units.
    return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(units->data()), units->size() / 2));
}

template <class T>
std::optional<T> ReadFixed(SQLHANDLE statement, SQLUSMALLINT column, SQLSMALLINT cType, const ErrorContext& context) {
    // One call with a buffer of T's size. T must be the type the C type code writes.
    T value{};
    SQLLEN indicator = 0;
    Check(SQLGetData(statement, column, cType, &value, sizeof value, &indicator), SQL_HANDLE_STMT, statement,
          sqlite::kStatementError, context, "Reading a column");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return value;
}

Variant ReadDate(SQLHANDLE statement, SQLUSMALLINT column, DateReading dates, const std::string& columnName,
                 const ErrorContext& context) {
    if (dates == DateReading::Text) {
        const auto text = ReadText(statement, column, context);
        if (!text) return Variant::Null();
        if (auto date = DateTime::Parse(*text)) return Variant(*date);
        sqlite::RaiseProviderError(sqlite::kStatementError, "Column '" + columnName + "' holds '" + *text +
                                                                "', which is not a valid date value");
    }
    // The driver converts to its timestamp struct, whose fraction is in nanoseconds.
    const auto stamp = ReadFixed<SQL_TIMESTAMP_STRUCT>(statement, column, SQL_C_TYPE_TIMESTAMP, context);
    if (!stamp) return Variant::Null();
    DateTime date;
    date.Year = stamp->year;
    date.Month = stamp->month;
    date.Day = stamp->day;
    date.Hour = stamp->hour;
    date.Minute = stamp->minute;
    date.Second = stamp->second;
    // A fraction of 123456789 gives 123 milliseconds; the rest is dropped.
    date.Millisecond = static_cast<int>(stamp->fraction / 1000000);  // nanoseconds
    return Variant(date);
}

template <class T>
Variant OrNull(const std::optional<T>& value) {
    return value ? Variant(*value) : Variant::Null();
}

}  // namespace

ColumnType ClassifyColumn(SQLSMALLINT sqlType, std::string_view typeName) {
    // A type name known to the embedded database decides the type. Only ByStorage falls through to
    // the SQL type code.
    const ColumnType byName = sqlite::ClassifyDeclaredType(typeName);
    if (byName != ColumnType::ByStorage) return byName;
    switch (sqlType) {
        case SQL_TYPE_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TIMESTAMP:
        case SQL_DATE: return ColumnType::DateTime;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY: return ColumnType::Bytes;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE: return ColumnType::Double;
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT:
        case SQL_BIGINT: return ColumnType::Integer;
        case SQL_BIT: return ColumnType::Boolean;
        // Every other code, such as character or time types, is read as text.
        default: return ColumnType::Text;
    }
}

Variant ReadColumnValue(SQLHANDLE statement, SQLUSMALLINT column, ColumnType type, DateReading dates,
                        const std::string& columnName, const ErrorContext& context) {
    switch (type) {
        case ColumnType::DateTime: return ReadDate(statement, column, dates, columnName, context);
        case ColumnType::Bytes: {
            const auto bytes = ReadPieces(statement, column, SQL_C_BINARY, context);
            return bytes ? Variant(Bytes(bytes->begin(), bytes->end())) : Variant::Null();
        }
        case ColumnType::Double: return OrNull(ReadFixed<double>(statement, column, SQL_C_DOUBLE, context));
        case ColumnType::Integer:
            return OrNull(ReadFixed<std::int64_t>(statement, column, SQL_C_SBIGINT, context));
        case ColumnType::Boolean: {
            const auto bit = ReadFixed<unsigned char>(statement, column, SQL_C_BIT, context);
            // Any nonzero bit value reads as true.
            return bit ? Variant(*bit != 0) : Variant::Null();
        }
        case ColumnType::Text:
        // Text and ByStorage share the text read after the switch.
        case ColumnType::ByStorage: break;
    }
    return OrNull(ReadText(statement, column, context));
}

}  // namespace ovardx::odbc
