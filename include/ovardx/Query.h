#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovardx/Export.h"
#include "ovardx/Variant.h"

namespace ovardx {

// The SQL Server type of a statement parameter: the type of the column it
// is compared with, so that the server keeps using that column's index (a
// varchar column compared with an nvarchar value is converted row by row).
enum class SqlType {
    Int,         // int; value: integer
    SmallInt,    // smallint; value: integer
    RowVersion,  // binary(8), a rowversion bound; value: 8-byte array
    VarChar,     // varchar(length); value: text
    NVarChar,    // nvarchar(length); value: text
};

// How a piece of the host's T-SQL stands in a statement.
enum class HostPiece {
    Condition,       // a whole search condition: "FAmount>0 OR FChecker=1"
    MoreConditions,  // conditions that continue a WHERE: " and c.FCustomer=4"
};

// A piece of the host's T-SQL, kept as written.
struct HostSqlPiece {
    HostPiece kind = HostPiece::Condition;
    std::string text;
};

struct QueryParameter {
    SqlType type = SqlType::Int;
    std::int32_t length = 0;  // characters of a VarChar or NVarChar column, else 0
    Variant value;
    // The literal that stands for the value in the whole T-SQL text (see
    // Query::Text): an integer in decimal, a text in single quotes with each
    // quote doubled, a row version as the bound text the caller gave.
    std::string literal;
};

// One statement as the subsystem that runs it defines it: a stable id naming the
// statement ("plan.page"), its T-SQL text made of fixed text, parameters and
// T-SQL the host supplied (a filter condition), and optionally the form the
// embedded SQLite database runs for it, which the subsystem writes beside the
// T-SQL so that a change to one shows beside the other.
//
// Text() is the whole T-SQL text, each parameter written as its literal:
// what a connection that takes text receives. Template() is the same text
// with "?" in place of each parameter, for a backend that binds them.
// A value type: copy and compare freely; not thread-safe while built.
class OVARDX_EXPORT Query {
public:
    explicit Query(std::string_view id) : id_(id) {}

    // Appends fixed text of the statement.
    Query& Sql(std::string_view text);
    // Appends T-SQL the host supplied, kept as written.
    Query& HostSql(HostPiece kind, std::string_view text);
    // Appends a parameter of type int or smallint.
    Query& Integer(SqlType type, std::int64_t value);
    // Appends a text parameter compared with a varchar or nvarchar column of
    // that length.
    Query& Text(SqlType type, std::int32_t length, std::string_view value);
    // Appends a row version bound, given as its timestamp text ("0x" and 16
    // hexadecimal digits, either case), which the whole text keeps as given.
    Query& RowVersion(std::string_view boundText);

    // The SQLite form: SQLite text with ?1, ?2, ... standing for the
    // parameters in order and the host's pieces, translated, where "{host}"
    // stands, in order. Empty when the subsystem gives none: the backend then
    // translates the T-SQL text. It must give the same rows in the same
    // order as the T-SQL text does (where that text states no order of
    // ties, the form states one).
    Query& SqliteForm(std::string form);

    std::string_view Id() const noexcept { return id_; }
    std::string Text() const;
    std::string Template() const;
    const std::vector<QueryParameter>& Parameters() const noexcept { return parameters_; }
    // The host's pieces, in order.
    std::vector<HostSqlPiece> HostPieces() const;
    const std::string& SqliteFormText() const noexcept { return sqliteForm_; }

private:
    enum class PieceKind { Fixed, Host, Parameter };
    struct Piece {
        PieceKind kind;
        std::string text;  // fixed or host text; empty for a parameter
        HostPiece host = HostPiece::Condition;
    };
    std::string Render(bool literals) const;

    std::string id_;
    std::vector<Piece> pieces_;
    std::vector<QueryParameter> parameters_;
    std::string sqliteForm_;
};

}  // namespace ovardx
