#pragma once

#include "database/ColumnTypes.h"

struct sqlite3;

namespace ovardx::sqlite {

// The column types of every table of the open database (PRAGMA
// table_info of each), and the schema version they belong to (PRAGMA
// schema_version), read in one go.
struct SchemaColumnTypes {
    long long schemaVersion = -1;
    ColumnTypes types;
};
SchemaColumnTypes ReadColumnTypes(sqlite3* db);
// The schema version alone, to tell whether ReadColumnTypes must run again.
long long ReadSchemaVersion(sqlite3* db);

}  // namespace ovardx::sqlite
