/*
 * Turns T-SQL into SQLite text in three passes over one token vector: statement rewrites first,
 * then typed expression rewrites, then rendering of the patched tokens.
 */
#include "tsql/TsqlTranslator.h"

#include <vector>

#include "tsql/TsqlExpressions.h"
#include "tsql/TsqlStatements.h"
#include "tsql/TsqlTokenizer.h"

namespace ovardx::sqlite {

std::string TranslateTsql(std::string_view tsql, const ColumnTypes& types) {
    std::vector<Token> tokens = Tokenize(tsql);
    TranslateStatements(tokens);
    TranslateExpressions(tokens, types);
    return Render(tokens);
}

std::string TranslateTsql(std::string_view tsql) { return TranslateTsql(tsql, ColumnTypes{}); }

}  // namespace ovardx::sqlite
