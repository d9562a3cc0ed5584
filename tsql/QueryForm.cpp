/*
 * Builds the SQLite text of a library query by replacing each {host} place in its SQLite form with
 * the host's T-SQL piece translated to SQLite, and gives the key that prepared form is cached
 * under. Each piece is translated behind a fixed statement prefix, so it reads as part of a WHERE
 * clause, and the prefix is cut off again afterwards.
 */
#include "tsql/QueryForm.h"

#include <string_view>
#include <vector>

#include "database/ProviderError.h"
#include "tsql/TsqlTranslator.h"

namespace ovardx::sqlite {

namespace {

constexpr std::string_view kHostPlace = "{host}";

// The T-SQL a piece is translated behind, so it reads as it stands in the
// statement; the translator keeps this text as written.
std::string_view StatementBefore(HostPiece kind) {
    // A MoreConditions piece follows a complete condition; any other piece stands alone as the
    // whole condition after WHERE.
    return kind == HostPiece::MoreConditions ? "SELECT 1 WHERE 1=1" : "SELECT 1 WHERE ";
}

std::string TranslatePiece(const HostSqlPiece& piece, const ColumnTypes& types) {
    // An empty piece leaves its place empty without calling the translator, which is why
    // FormNeedsColumnTypes looks only at pieces with text.
    if (piece.text.empty()) return {};
    // The reported position is 1-based: a NUL at index 4 is character 5.
    if (const auto nul = piece.text.find('\0'); nul != std::string::npos)
        RaiseProviderError(kStatementError, "The filter holds a NUL character at character " +
                                                std::to_string(nul + 1) + "; it is refused, since it would end "
                                                "the statement there");
    const std::string_view before = StatementBefore(piece.kind);
    const std::string translated = TranslateTsql(std::string(before) + piece.text, types);
    // If the translation no longer starts with the exact prefix, then cutting off before.size()
    // characters would take the wrong text, so the piece is refused.
    if (translated.compare(0, before.size(), before) != 0)
        RaiseProviderError(kStatementError, "Cannot translate to SQLite: the filter changes the statement before it");
    return translated.substr(before.size());
}

}  // namespace

// Each piece is written after a NUL as its length, a colon and its text. Pieces that join to the
// same string still give different keys: "ab","c" gives 2:ab and 1:c, while "a","bc" gives 1:a and
// 2:bc.
std::string FormKey(const Query& query) {
    std::string key(query.Id());
    key += '\0';
    key += query.SqliteFormText();
    for (const HostSqlPiece& piece : query.HostPieces()) {
        key += '\0';
        key += std::to_string(piece.text.size());
        key += ':';
        key += piece.text;
    }
    return key;
}

bool FormNeedsColumnTypes(const Query& query) {
    for (const HostSqlPiece& piece : query.HostPieces())
        if (!piece.text.empty()) return true;
    return false;
}

std::string SqliteFormOf(const Query& query, const ColumnTypes& types) {
    const std::string& form = query.SqliteFormText();
    const std::vector<HostSqlPiece> pieces = query.HostPieces();
    std::string out;
    std::size_t done = 0;
    // done marks where the next search starts, and text between places is copied unchanged: the
    // form "A {host} B" with one piece p gives "A ", then p translated, then " B".
    for (const HostSqlPiece& piece : pieces) {
        const std::size_t at = form.find(kHostPlace, done);
        if (at == std::string::npos)
            RaiseProviderError(kStatementError, "The SQLite form of " + std::string(query.Id()) +
                                                    " has fewer host places than the statement has pieces");
        out.append(form, done, at - done).append(TranslatePiece(piece, types));
        done = at + kHostPlace.size();
    }
    if (form.find(kHostPlace, done) != std::string::npos)
        RaiseProviderError(kStatementError, "The SQLite form of " + std::string(query.Id()) +
                                                " has more host places than the statement has pieces");
    out.append(form, done);
    return out;
}

}  // namespace ovardx::sqlite
