#include "sqlite_backend/SchemaColumnTypes.h"

#include <string_view>

#include "sqlite_backend/SqliteHandle.h"

namespace ovardx::sqlite {

SchemaColumnTypes ReadColumnTypes(sqlite3* db) {
    // One statement reads in one transaction, so the version belongs to
    // the columns.
    std::string_view sql =
        "SELECT (SELECT schema_version FROM pragma_schema_version), c.name, c.type "
        "FROM sqlite_schema s JOIN pragma_table_info(s.name) c WHERE s.type = 'table'";
    Statement columns = Statement::PrepareNext(db, sql);
    SchemaColumnTypes result;
    while (columns.Step()) {
        // Each row repeats the same version, so the last assignment keeps it.
        result.schemaVersion = columns.ColumnInt64(0);
        result.types.AddDeclared(columns.ColumnText(1), columns.ColumnText(2));
    }
    // A database without tables yields no rows, which leaves the version at -1, so the version is
    // then read by itself.
    if (result.schemaVersion < 0) result.schemaVersion = ReadSchemaVersion(db);
    return result;
}

long long ReadSchemaVersion(sqlite3* db) {
    std::string_view sql = "PRAGMA schema_version";
    Statement version = Statement::PrepareNext(db, sql);
    return version.Step() ? version.ColumnInt64(0) : -1;
}

}  // namespace ovardx::sqlite
