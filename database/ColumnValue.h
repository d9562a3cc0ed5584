#pragma once

#include <string_view>

namespace ovardx::sqlite {

// What a result column delivers, chosen by its declared SQL Server type.
enum class ColumnType {
    DateTime,   // DATETIME, DATETIME2, SMALLDATETIME, DATE
    Bytes,      // ROWVERSION, TIMESTAMP, BINARY, VARBINARY, IMAGE
    Double,     // DECIMAL, NUMERIC, MONEY, SMALLMONEY, FLOAT, REAL, DOUBLE
    Integer,    // INT, INTEGER, SMALLINT, BIGINT, TINYINT
    Boolean,    // BIT
    Text,       // CHAR, VARCHAR, NCHAR, NVARCHAR, TEXT, NTEXT, UNIQUEIDENTIFIER, ...
    ByStorage,  // no or an unknown declared type: by the value's storage class
};

// Classifies a declared type such as "NVARCHAR(50)" or "decimal(18, 2)",
// without regard to letter case.
ColumnType ClassifyDeclaredType(std::string_view declaredType);

}  // namespace ovardx::sqlite
