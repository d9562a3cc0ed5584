#pragma once

#include <string>

#include "database/ColumnTypes.h"
#include "ovardx/Query.h"

namespace ovardx::sqlite {

// The key a library statement's prepared form is kept under: its id, its
// SQLite form (which carries what varies it, such as the LIMIT of TOP n)
// and the host's pieces.
std::string FormKey(const Query& query);

// The query's SQLite form with each "{host}" replaced, in order, by the
// host's piece translated from T-SQL (TranslateTsql, as the piece stands in
// a WHERE clause). Raises the translator's refusal for a piece it cannot
// translate, and kStatementError for a piece that holds a NUL character or
// for a form whose "{host}" places do not match the pieces.
std::string SqliteFormOf(const Query& query, const ColumnTypes& types);

// Whether SqliteFormOf needs the column types for this query: only a host's
// piece with text is translated; an empty one leaves its place empty.
bool FormNeedsColumnTypes(const Query& query);

}  // namespace ovardx::sqlite
