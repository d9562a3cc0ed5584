/*
 * Turns query parameters into ODBC input bindings and attaches them to a statement. Bindings walks
 * the marker order and hands each referenced parameter to BindingOf, which picks the integer, text
 * or row-version builder from the parameter's SqlType. Each BoundParameter owns its value buffer
 * and its indicator. BindAll then passes each binding's buffer, chosen by BufferOf from its cType,
 * to SQLBindParameter at 1-based positions. The driver keeps those addresses, so the vector must
 * not be resized, moved or destroyed until execution is done.
 */
#include "odbc_backend/ParameterBinding.h"

#include <sqlext.h>

#include <algorithm>
#include <limits>

#include "odbc_backend/OdbcText.h"
#include "database/ProviderError.h"

namespace ovardx::odbc {

namespace {

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool Fits(std::int64_t value, std::int64_t low, std::int64_t high) { return value >= low && value <= high; }

BoundParameter IntegerBinding(const QueryParameter& parameter) {
    BoundParameter bound;
    const std::int64_t value = parameter.value.ToInt64();
    // Anything in 32-bit range is sent as SQL_C_SLONG. For example, 70000 on a SmallInt fits
    // SQLINTEGER but not int16, so it binds as SQL_INTEGER with size 10, while 5000000000 falls
    // through to SQL_BIGINT.
    if (Fits(value, std::numeric_limits<SQLINTEGER>::min(), std::numeric_limits<SQLINTEGER>::max())) {
        const bool small = parameter.type == SqlType::SmallInt &&
                           Fits(value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
        bound.sqlType = small ? SQL_SMALLINT : SQL_INTEGER;
        // Integer column sizes are decimal digit counts: 5 for smallint, 10 for int and 19 for
        // bigint.
        bound.columnSize = small ? 5 : 10;
        bound.cType = SQL_C_SLONG;
        bound.integer = static_cast<SQLINTEGER>(value);
    } else {
        bound.sqlType = SQL_BIGINT;
        bound.columnSize = 19;
        bound.cType = SQL_C_SBIGINT;
        bound.bigInteger = value;
    }
    return bound;
}

BoundParameter TextBinding(const QueryParameter& parameter, NarrowText narrow) {
    BoundParameter bound;
    const std::string text = parameter.value.ToText();
    const bool national = parameter.type == SqlType::NVarChar;
    bound.sqlType = national ? SQL_WVARCHAR : SQL_VARCHAR;
    // A char buffer is used when the driver reads UTF-8, or for a varchar whose text is pure
    // ASCII, which any code page keeps intact. All other text goes as UTF-16.
    const bool narrowBuffer = narrow == NarrowText::Utf8 || (!national && IsAscii(text));
    std::size_t length = 0;
    if (narrowBuffer) {
        bound.cType = SQL_C_CHAR;
        bound.narrow = text;
        bound.indicator = static_cast<SQLLEN>(bound.narrow.size());
        length = bound.narrow.size();
    } else {
        bound.cType = SQL_C_WCHAR;
        bound.wide = ToUtf16(text, "parameter");
        // The indicator is a byte count, UTF-16 code units times two, while the column size below
        // counts code units.
        bound.indicator = static_cast<SQLLEN>(bound.wide.size() * sizeof(char16_t));
        length = bound.wide.size();
    }
    // The size is the largest of the declared length (a negative length counts as 0), the value's
    // length and 1. A declared 10 with a 25-unit value gives 25, and an empty value with length 0
    // gives 1.
    bound.columnSize = std::max<std::size_t>({static_cast<std::size_t>(std::max(parameter.length, 0)), length, 1});
    // Beyond the longest sized type the server takes (max) as size 0.
    if (bound.columnSize > (national ? 4000u : 8000u)) bound.columnSize = 0;
    return bound;
}

BoundParameter RowVersionBinding(const QueryParameter& parameter) {
    BoundParameter bound;
    bound.sqlType = SQL_BINARY;
    bound.cType = SQL_C_BINARY;
    bound.bytes = parameter.value.AsBytes();
    // The size is at least 8, and a longer byte array keeps its own length.
    bound.columnSize = std::max<std::size_t>(8, bound.bytes.size());
    bound.indicator = static_cast<SQLLEN>(bound.bytes.size());
    return bound;
}

BoundParameter BindingOf(const QueryParameter& parameter, NarrowText narrow) {
    switch (parameter.type) {
        case SqlType::Int:
        case SqlType::SmallInt:
            return IntegerBinding(parameter);
        case SqlType::VarChar:
        case SqlType::NVarChar:
            return TextBinding(parameter, narrow);
        case SqlType::RowVersion:
            return RowVersionBinding(parameter);
    }
    sqlite::RaiseProviderError(sqlite::kStatementError, "A parameter has no known SQL type");
}

SQLPOINTER BufferOf(BoundParameter& bound) {
    switch (bound.cType) {
        case SQL_C_SLONG:
            return &bound.integer;
        case SQL_C_SBIGINT:
            return &bound.bigInteger;
        case SQL_C_CHAR:
            return bound.narrow.data();
        case SQL_C_WCHAR:
            return bound.wide.data();
        default:
            // An empty vector may have no storage; drivers refuse a null buffer.
            return bound.bytes.empty() ? static_cast<SQLPOINTER>(&bound.indicator) : bound.bytes.data();
    }
}

}  // namespace

std::vector<BoundParameter> Bindings(const std::vector<QueryParameter>& parameters,
                                     const std::vector<std::size_t>& order, NarrowText narrow) {
    std::vector<BoundParameter> bindings;
    bindings.reserve(order.size());
    // at() throws for an index past the parameter list, and a repeated index produces a separate
    // binding each time it appears.
    for (const std::size_t index : order) bindings.push_back(BindingOf(parameters.at(index), narrow));
    return bindings;
}

void BindAll(SQLHANDLE statement, std::vector<BoundParameter>& bindings, const ErrorContext& context) {
    for (std::size_t at = 0; at < bindings.size(); ++at) {
        BoundParameter& bound = bindings[at];
        // Integer buffers have a fixed size and take length 0. Character and binary buffers pass
        // their byte length, which equals the indicator.
        const auto bufferLength = bound.cType == SQL_C_SLONG || bound.cType == SQL_C_SBIGINT ? 0 : bound.indicator;
        Check(SQLBindParameter(statement, static_cast<SQLUSMALLINT>(at + 1), SQL_PARAM_INPUT, bound.cType,
                               bound.sqlType, bound.columnSize, 0, BufferOf(bound), bufferLength, &bound.indicator),
              SQL_HANDLE_STMT, statement, sqlite::kStatementError, context, "Binding a parameter");
    }
}

}  // namespace ovardx::odbc
