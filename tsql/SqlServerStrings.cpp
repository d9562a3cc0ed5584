/*
 * Implements T-SQL string functions over UTF-8 text, counting characters rather than bytes.
 * CharacterOffsets maps each character index to its byte offset, and Substring, Left, Right and
 * CharIndex turn 1-based character positions into byte ranges through that table. Characters cuts
 * a half-open character range. CharIndex and Replace search bytes through FindNoCase, which folds
 * only ASCII case.
 */
#include "tsql/SqlServerStrings.h"

#include <algorithm>
#include <vector>

#include "database/ProviderError.h"
#include "object_library/Text.h"

namespace ovardx::sqlite {

namespace {

// Gives the number of bytes in a sequence from its lead byte: 0xC3 0xA9 ('é') is 2. A continuation
// or 0xF8-and-up lead byte, a sequence cut off at the end, or a missing continuation byte each
// count as one byte, so malformed text still advances.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    if (at + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

// Byte offsets where each character starts, and the size at the end.
std::vector<std::size_t> CharacterOffsets(std::string_view text) {
    std::vector<std::size_t> offsets;
    // 'aé' gives {0, 1, 3}: the last entry is the size, so a range ending at the last character
    // needs no special case.
    for (std::size_t at = 0; at < text.size(); at += SequenceLength(text, at)) offsets.push_back(at);
    offsets.push_back(text.size());
    return offsets;
}

// Byte offset of the first `find` in `text` at or after `from`, ignoring ASCII
// case. UTF-8 is self-synchronizing, so a match starts on a character.
std::size_t FindNoCase(std::string_view text, std::string_view find, std::size_t from) {
    // An empty search string finds nothing, so CharIndex answers 0 and Replace copies the text
    // unchanged.
    if (find.empty() || from > text.size()) return std::string_view::npos;
    const auto begin = text.begin() + static_cast<std::ptrdiff_t>(from);
    const auto found = std::search(begin, text.end(), find.begin(), find.end(),
                                   [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
    return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
}

[[noreturn]] void RaiseInvalidLength(std::string_view function) {
    RaiseProviderError(kStatementError,
                       "Invalid length parameter passed to the " + std::string(function) + " function.");
}

// Takes characters first..last-1, counting from 0, with both ends clamped to the text; an empty or
// reversed range gives empty text.
std::string Characters(std::string_view text, std::int64_t first, std::int64_t last) {
    const std::vector<std::size_t> offsets = CharacterOffsets(text);
    const auto count = static_cast<std::int64_t>(offsets.size() - 1);
    first = std::max<std::int64_t>(first, 0);
    last = std::min(last, count);
    if (last <= first) return {};
    return std::string(text.substr(offsets[static_cast<std::size_t>(first)],
                                   offsets[static_cast<std::size_t>(last)] - offsets[static_cast<std::size_t>(first)]));
}

}  // namespace

std::size_t CharacterCount(std::string_view text) { return CharacterOffsets(text).size() - 1; }

std::string_view FirstCharacters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    // A count beyond the number of characters stops at the end and returns the whole text.
    for (std::size_t n = 0; n < count && at < text.size(); ++n) at += SequenceLength(text, at);
    return text.substr(0, at);
}

std::string Substring(std::string_view text, std::int64_t start, std::int64_t length) {
    if (length < 0) RaiseInvalidLength("substring");
    // Positions start .. start+length-1, 1-based. No text is 2^40 characters
    // long, so clamping first keeps the sum from overflowing.
    constexpr std::int64_t kFar = std::int64_t{1} << 40;
    // SUBSTRING('abc', 0, 2) gives first -1 and last 1, so only 'a': positions before 1 use up
    // length without yielding characters.
    const std::int64_t first = std::clamp(start, -kFar, kFar) - 1;
    return Characters(text, first, first + std::min(length, 2 * kFar));
}

std::string Left(std::string_view text, std::int64_t count) {
    if (count < 0) RaiseInvalidLength("left");
    return Characters(text, 0, count);
}

std::string Right(std::string_view text, std::int64_t count) {
    if (count < 0) RaiseInvalidLength("right");
    const auto total = static_cast<std::int64_t>(CharacterCount(text));
    // A count beyond the length takes the whole text.
    return Characters(text, total - std::min(count, total), total);
}

std::int64_t CharIndex(std::string_view find, std::string_view text, std::int64_t start) {
    const std::vector<std::size_t> offsets = CharacterOffsets(text);
    const auto count = static_cast<std::int64_t>(offsets.size() - 1);
    // A start below 1 searches from the beginning; a start past the last character, or empty text,
    // answers 0.
    const std::int64_t from = std::max<std::int64_t>(start, 1) - 1;
    if (from >= count) return 0;
    const std::size_t at = FindNoCase(text, find, offsets[static_cast<std::size_t>(from)]);
    if (at == std::string_view::npos) return 0;
    // lower_bound finds the character index of the match from its byte offset, and the result is
    // made 1-based.
    return static_cast<std::int64_t>(std::lower_bound(offsets.begin(), offsets.end(), at) - offsets.begin()) + 1;
}

std::string Replace(std::string_view text, std::string_view find, std::string_view replacement) {
    std::string out;
    std::size_t from = 0;
    // Matches are taken left to right without overlap, each search resuming after the previous
    // match: replacing 'aa' with 'b' in 'aaa' gives 'ba'.
    for (std::size_t at = FindNoCase(text, find, 0); at != std::string_view::npos;
         at = FindNoCase(text, find, from)) {
        out.append(text.substr(from, at - from));
        out.append(replacement);
        from = at + find.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace ovardx::sqlite
