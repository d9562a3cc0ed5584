/*
 * Keeps the declared kind of every column name in the database, merged across tables and matched
 * without regard to case. A name declared with different kinds in different tables becomes
 * Ambiguous. ReadColumnTypes fills the map from every table's column list and takes the schema
 * version in the same statement.
 */
#include "sqlite_backend/ColumnTypes.h"

#include <sqlite3.h>

#include "object_library/Text.h"
#include "sqlite_backend/ColumnValue.h"
#include "sqlite_backend/SqliteHandle.h"

namespace ovardx::sqlite {

namespace {

// ByStorage maps to Ambiguous, so an undeclared or unrecognised type also counts as unknown.
ColumnKind KindOf(ColumnType type) {
    switch (type) {
        case ColumnType::DateTime: return ColumnKind::DateTime;
        case ColumnType::Bytes: return ColumnKind::Binary;
        case ColumnType::Double: return ColumnKind::Decimal;
        case ColumnType::Integer: return ColumnKind::Integer;
        case ColumnType::Boolean: return ColumnKind::Bit;
        case ColumnType::Text: return ColumnKind::Text;
        case ColumnType::ByStorage: break;
    }
    return ColumnKind::Ambiguous;
}

}  // namespace

ColumnTypes::ColumnTypes(std::initializer_list<std::pair<std::string_view, ColumnKind>> columns) {
    for (const auto& [column, kind] : columns) Add(column, kind);
}

// The first kind added for a name is kept; a different later kind turns it into Ambiguous for
// good. "Id" as Integer followed by "ID" as Text gives Ambiguous.
void ColumnTypes::Add(std::string_view column, ColumnKind kind) {
    const auto [entry, added] = kinds_.emplace(ToLowerAscii(column), kind);
    if (!added && entry->second != kind) entry->second = ColumnKind::Ambiguous;
}

void ColumnTypes::AddDeclared(std::string_view column, std::string_view declaredType) {
    Add(column, KindOf(ClassifyDeclaredType(declaredType)));
}

// Returns nullopt for a name no table declares, which callers can tell apart from Ambiguous.
std::optional<ColumnKind> ColumnTypes::Find(std::string_view column) const {
    const auto entry = kinds_.find(ToLowerAscii(column));
    if (entry == kinds_.end()) return std::nullopt;
    return entry->second;
}

SchemaColumnTypes ReadColumnTypes(sqlite3* db) {
    // One statement reads in one transaction, so the version belongs to
    // the columns.
    std::string_view sql =
        "SELECT (SELECT schema_version FROM pragma_schema_version), c.name, c.type "
        "FROM sqlite_schema s JOIN pragma_table_info(s.name) c WHERE s.type = 'table'";
    Statement columns = Statement::PrepareNext(db, sql);
    SchemaColumnTypes result;
    while (columns.Step()) {
        // Every row carries the same version, so overwriting it on each row is harmless.
        result.schemaVersion = columns.ColumnInt64(0);
        result.types.AddDeclared(columns.ColumnText(1), columns.ColumnText(2));
    }
    if (result.schemaVersion < 0) result.schemaVersion = ReadSchemaVersion(db);
    return result;
}

long long ReadSchemaVersion(sqlite3* db) {
    std::string_view sql = "PRAGMA schema_version";
    Statement version = Statement::PrepareNext(db, sql);
    return version.Step() ? version.ColumnInt64(0) : -1;
}

}  // namespace ovardx::sqlite
