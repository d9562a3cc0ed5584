/*
 * Rewrites SQLite parameter markers into the plain "?" positional markers ODBC expects, in a
 * single pass over the text. SkippedEnd copies literals, quoted names and comments through
 * unchanged, using QuotedEnd to find where quoted runs end. Named markers are refused. Each ?N or
 * bare ? is written out as "?", and its 0-based parameter index is appended to order. Refuse
 * raises kStatementError for any marker that cannot be mapped.
 */
#include "odbc_backend/ParameterMarkers.h"

#include <algorithm>

#include "database/ProviderError.h"

namespace ovardx::odbc {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// The end of the quoted run that starts at `at` (a doubled close quote stays
// inside), or the text's end when it is never closed.
std::size_t QuotedEnd(std::string_view text, std::size_t at, char close) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] != close) continue;
        // A doubled quote such as '' stays inside the run, but brackets have no doubling, so "]]"
        // ends at the first ']'.
        if (close != ']' && i + 1 < text.size() && text[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    // An unclosed literal or comment takes the rest of the text, so no marker after it is seen.
    return text.size();
}

// The end of the comment, literal or quoted name starting at `at`; `at`
// itself when none starts there.
std::size_t SkippedEnd(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (c == '\'' || c == '"' || c == '`') return QuotedEnd(text, at, c);
    if (c == '[') return QuotedEnd(text, at, ']');
    if (text.substr(at, 2) == "--") {
        const std::size_t end = text.find('\n', at);
        // The run ends before the newline, which is then copied as ordinary text.
        return end == std::string_view::npos ? text.size() : end;
    }
    if (text.substr(at, 2) == "/*") {
        const std::size_t end = text.find("*/", at + 2);
        return end == std::string_view::npos ? text.size() : end + 2;
    }
    return at;
}

[[noreturn]] void Refuse(const std::string& why) {
    sqlite::RaiseProviderError(sqlite::kStatementError, "The SQLite form cannot be bound: " + why);
}

}  // namespace

PositionalText PositionalMarkers(std::string_view sqlite, std::size_t parameterCount) {
    PositionalText out;
    out.text.reserve(sqlite.size());
    std::size_t largest = 0;
    std::size_t i = 0;
    while (i < sqlite.size()) {
        if (const std::size_t end = SkippedEnd(sqlite, i); end != i) {
            out.text.append(sqlite, i, end - i);
            i = end;
            continue;
        }
        const char c = sqlite[i];
        // A marker character counts only when a letter or underscore follows it, so "a:1" and a
        // lone "@" are copied unchanged.
        if ((c == ':' || c == '@' || c == '$') && i + 1 < sqlite.size() && IsNameStart(sqlite[i + 1]))
            Refuse("named marker at character " + std::to_string(i + 1));
        if (c != '?') {
            out.text += c;
            ++i;
            continue;
        }
        std::size_t digitsEnd = i + 1;
        std::size_t number = 0;
        // The loop stops once the number passes parameterCount, so a long digit run cannot
        // overflow; such a number is refused just below.
        while (digitsEnd < sqlite.size() && IsDigit(sqlite[digitsEnd]) && number <= parameterCount)
            number = number * 10 + static_cast<std::size_t>(sqlite[digitsEnd++] - '0');
        // A bare "?" follows the largest number used so far: "?3, ?" yields 3 and then 4.
        if (digitsEnd == i + 1) number = largest + 1;
        if (number == 0 || number > parameterCount)
            Refuse("marker at character " + std::to_string(i + 1) + " names no parameter of " +
                   std::to_string(parameterCount));
        largest = std::max(largest, number);
        out.order.push_back(number - 1);
        out.text += '?';
        i = digitsEnd;
    }
    return out;
}

}  // namespace ovardx::odbc
