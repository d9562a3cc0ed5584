#pragma once

#include "database/ColumnValue.h"
#include "ovardx/Variant.h"
#include "sqlite_backend/SqliteHandle.h"

namespace ovardx::sqlite {

// The value of `column` in the statement's current row. NULL gives
// Variant::Null(); a value the type cannot hold (a DATETIME column holding
// "abc") raises kStatementError naming the column. Integers in a byte
// column come back as 8 bytes, most significant first, as row versions do.
Variant ReadColumn(const Statement& statement, int column, ColumnType type);

}  // namespace ovardx::sqlite
