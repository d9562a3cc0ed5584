#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "odbc_backend/OdbcDiagnostics.h"
#include "ovardx/Query.h"

namespace ovardx::odbc {

// One input parameter as SQLBindParameter takes it: the server-side SQL
// type the statement compares it as, its column size, the C type of the
// buffer and the buffer itself. Owns its buffer; a bound parameter must
// outlive the execution (and must not move while bound).
struct BoundParameter {
    SQLSMALLINT sqlType = SQL_INTEGER;
    SQLULEN columnSize = 0;
    SQLSMALLINT cType = SQL_C_SLONG;
    SQLINTEGER integer = 0;
    SQLBIGINT bigInteger = 0;
    std::string narrow;
    std::u16string wide;
    std::vector<std::uint8_t> bytes;
    SQLLEN indicator = 0;
};

// How the driver reads narrow (SQL_C_CHAR) text: as UTF-8 (the SQLite
// driver), or through the client's code page, which only ASCII survives.
enum class NarrowText { Utf8, CodePage };

// The bindings of `parameters` taken in `order` (indexes into parameters;
// a parameter may appear more than once), each with the SQL type of the
// column it is compared with:
// - Int -> SQL_INTEGER, SmallInt -> SQL_SMALLINT; a value beyond the type's
//   range widens to SQL_INTEGER or SQL_BIGINT rather than wrapping;
// - VarChar(n) -> SQL_VARCHAR, NVarChar(n) -> SQL_WVARCHAR, of column size
//   n, or the value's length when longer (so nothing is cut off and made to
//   match), 0 (max) beyond 8000 and 4000; a varchar value is a char buffer when the driver reads it
//   exactly, else UTF-16 that the driver converts (never the client locale);
//   an nvarchar value is UTF-16, or UTF-8 for a driver that reads narrow
//   text as UTF-8 (no W functions);
// - RowVersion -> SQL_BINARY(8), the bound's bytes.
// Text that is no valid UTF-8 raises kStatementError.
std::vector<BoundParameter> Bindings(const std::vector<QueryParameter>& parameters,
                                     const std::vector<std::size_t>& order, NarrowText narrow);

// SQLBindParameter for each binding in order (1-based). Raises
// kStatementError with the driver's diagnostics.
void BindAll(SQLHANDLE statement, std::vector<BoundParameter>& bindings, const ErrorContext& context);

}  // namespace ovardx::odbc
