/*
 * Builds a case-insensitive map from column name to ColumnKind, either from explicit pairs or from
 * declared types classified by ClassifyDeclaredType. When the same name arrives with differing
 * kinds, it collapses to Ambiguous.
 */
#include "database/ColumnTypes.h"

#include "database/ColumnValue.h"
#include "object_library/Text.h"

namespace ovardx::sqlite {

namespace {

ColumnKind KindOf(ColumnType type) {
    switch (type) {
        case ColumnType::DateTime: return ColumnKind::DateTime;
        case ColumnType::Bytes: return ColumnKind::Binary;
        case ColumnType::Double: return ColumnKind::Decimal;
        case ColumnType::Integer: return ColumnKind::Integer;
        case ColumnType::Boolean: return ColumnKind::Bit;
        case ColumnType::Text: return ColumnKind::Text;
        // ByStorage, meaning no declared type or an unknown one, has no kind and falls through to
        // Ambiguous.
        case ColumnType::ByStorage: break;
    }
    return ColumnKind::Ambiguous;
}

}  // namespace

ColumnTypes::ColumnTypes(std::initializer_list<std::pair<std::string_view, ColumnKind>> columns) {
    for (const auto& [column, kind] : columns) Add(column, kind);
}

void ColumnTypes::Add(std::string_view column, ColumnKind kind) {
    // emplace keeps the first kind. Adding "FDate" as DateTime and then "fdate" as Text gives
    // Ambiguous, and any later kind other than Ambiguous sets it to Ambiguous again.
    const auto [entry, added] = kinds_.emplace(ToLowerAscii(column), kind);
    if (!added && entry->second != kind) entry->second = ColumnKind::Ambiguous;
}

void ColumnTypes::AddDeclared(std::string_view column, std::string_view declaredType) {
    Add(column, KindOf(ClassifyDeclaredType(declaredType)));
}

std::optional<ColumnKind> ColumnTypes::Find(std::string_view column) const {
    // The name is lowered the same way, so "FDATE" finds "fdate".
    const auto entry = kinds_.find(ToLowerAscii(column));
    if (entry == kinds_.end()) return std::nullopt;
    return entry->second;
}

}  // namespace ovardx::sqlite
