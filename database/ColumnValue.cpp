/*
 * Classifies a declared SQL type by its first word, looked up in a fixed table of type names. The
 * comparison ignores case, any arguments in parentheses and leading spaces. A word not in the
 * table gives ByStorage.
 */
#include "database/ColumnValue.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "object_library/Text.h"

namespace ovardx::sqlite {

namespace {

struct TypeName {
    std::string_view name;
    ColumnType type;
};

// The whole word is compared, so "DATE" does not match "DATETIME". The names are distinct, so the
// order of the table does not change any result.
constexpr std::array kTypeNames{
    TypeName{"DATETIME", ColumnType::DateTime},    TypeName{"DATETIME2", ColumnType::DateTime},
    TypeName{"SMALLDATETIME", ColumnType::DateTime}, TypeName{"DATE", ColumnType::DateTime},
    TypeName{"ROWVERSION", ColumnType::Bytes},     TypeName{"TIMESTAMP", ColumnType::Bytes},
    TypeName{"BINARY", ColumnType::Bytes},         TypeName{"VARBINARY", ColumnType::Bytes},
    TypeName{"IMAGE", ColumnType::Bytes},          TypeName{"BLOB", ColumnType::Bytes},
    TypeName{"DECIMAL", ColumnType::Double},       TypeName{"NUMERIC", ColumnType::Double},
    TypeName{"MONEY", ColumnType::Double},         TypeName{"SMALLMONEY", ColumnType::Double},
    TypeName{"FLOAT", ColumnType::Double},         TypeName{"REAL", ColumnType::Double},
    TypeName{"DOUBLE", ColumnType::Double},
    TypeName{"INT", ColumnType::Integer},          TypeName{"INTEGER", ColumnType::Integer},
    TypeName{"SMALLINT", ColumnType::Integer},     TypeName{"BIGINT", ColumnType::Integer},
    TypeName{"TINYINT", ColumnType::Integer},
    TypeName{"BIT", ColumnType::Boolean},
    TypeName{"CHAR", ColumnType::Text},            TypeName{"VARCHAR", ColumnType::Text},
    TypeName{"NCHAR", ColumnType::Text},           TypeName{"NVARCHAR", ColumnType::Text},
    TypeName{"TEXT", ColumnType::Text},            TypeName{"NTEXT", ColumnType::Text},
    TypeName{"UNIQUEIDENTIFIER", ColumnType::Text}, TypeName{"SYSNAME", ColumnType::Text},
    TypeName{"XML", ColumnType::Text},
};

// Leading spaces are skipped and the word ends at '(' or a space. "  decimal(18, 2)" gives
// "decimal", "NVARCHAR (50)" gives "NVARCHAR", and a blank text gives an empty word.
std::string_view TypeWord(std::string_view declared) {
    while (!declared.empty() && IsAsciiSpace(declared.front())) {
        declared.remove_prefix(1);
    }
    const auto end = std::find_if(declared.begin(), declared.end(), [](char c) {
        return c == '(' || IsAsciiSpace(c);
    });
    return declared.substr(0, static_cast<std::size_t>(end - declared.begin()));
}

}  // namespace

// "double precision" yields "double", which is Double. An empty word matches no entry and gives
// ByStorage.
ColumnType ClassifyDeclaredType(std::string_view declaredType) {
    const std::string_view word = TypeWord(declaredType);
    for (const TypeName& entry : kTypeNames) {
        if (EqualsNoCase(word, entry.name)) return entry.type;
    }
    return ColumnType::ByStorage;
}

}  // namespace ovardx::sqlite
