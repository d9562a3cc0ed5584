/*
 * Builds an SQL statement from an ordered list of pieces: fixed text, host text tagged with a
 * HostPiece kind, and parameter placeholders. Each parameter piece is paired, by order, with an
 * entry in parameters_ that holds its type, length, value and literal form. Render walks the
 * pieces and writes either the literals (Text) or "?" (Template), so the two lists must stay in
 * step. HostPieces returns the host pieces alone.
 */
#include "ovardx/Query.h"

#include <utility>

namespace ovardx {

namespace {

std::string QuotedText(std::string_view value) {
    std::string literal = "'";
    for (const char c : value) {
        literal += c;
        // Quotes are doubled as SQL expects, so O'Brien becomes 'O''Brien'.
        if (c == '\'') literal += '\'';
    }
    literal += '\'';
    return literal;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // A character that is not a hex digit reads as zero.
    return 0;
}

// The bytes of "0x..." text, big-endian; an odd digit count reads as if
// padded with a leading zero.
Bytes BytesOfBound(std::string_view text) {
    // Skips the first two characters as the "0x" prefix; a text shorter than two characters gives
    // no digits.
    std::string_view digits = text.substr(text.size() >= 2 ? 2 : text.size());
    Bytes bytes;
    if (digits.size() % 2 != 0) {
        // For example, "0x1AB" leaves digits "1AB", which become the bytes 0x01 and 0xAB.
        bytes.push_back(static_cast<std::uint8_t>(HexDigit(digits.front())));
        digits.remove_prefix(1);
    }
    for (std::size_t at = 0; at + 1 < digits.size(); at += 2)
        bytes.push_back(static_cast<std::uint8_t>(HexDigit(digits[at]) * 16 + HexDigit(digits[at + 1])));
    return bytes;
}

}  // namespace

Query& Query::Sql(std::string_view text) {
    pieces_.push_back({PieceKind::Fixed, std::string(text)});
    return *this;
}

Query& Query::HostSql(HostPiece kind, std::string_view text) {
    pieces_.push_back({PieceKind::Host, std::string(text), kind});
    return *this;
}

Query& Query::Integer(SqlType type, std::int64_t value) {
    pieces_.push_back({PieceKind::Parameter, {}});
    // An integer's literal is its decimal text, and its length is recorded as 0.
    parameters_.push_back({type, 0, Variant(value), std::to_string(value)});
    return *this;
}

Query& Query::Text(SqlType type, std::int32_t length, std::string_view value) {
    pieces_.push_back({PieceKind::Parameter, {}});
    parameters_.push_back({type, length, Variant(std::string(value)), QuotedText(value)});
    return *this;
}

Query& Query::RowVersion(std::string_view boundText) {
    pieces_.push_back({PieceKind::Parameter, {}});
    // The literal keeps the caller's text exactly as given, while the value holds the decoded
    // bytes.
    parameters_.push_back({SqlType::RowVersion, 8, Variant(BytesOfBound(boundText)), std::string(boundText)});
    return *this;
}

Query& Query::SqliteForm(std::string form) {
    sqliteForm_ = std::move(form);
    return *this;
}

std::string Query::Render(bool literals) const {
    std::string text;
    std::size_t parameter = 0;
    for (const Piece& piece : pieces_) {
        // The counter advances only on parameter pieces, pairing them with parameters_ in the
        // order they were added.
        if (piece.kind != PieceKind::Parameter)
            text += piece.text;
        else
            text += literals ? parameters_[parameter++].literal : std::string("?");
    }
    return text;
}

std::string Query::Text() const { return Render(true); }

std::string Query::Template() const { return Render(false); }

std::vector<HostSqlPiece> Query::HostPieces() const {
    std::vector<HostSqlPiece> pieces;
    for (const Piece& piece : pieces_)
        if (piece.kind == PieceKind::Host) pieces.push_back({piece.host, piece.text});
    return pieces;
}

}  // namespace ovardx
