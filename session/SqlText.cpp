/*
 * Helpers for putting host text into statements. QuoteSqlText escapes a literal.
 * CheckHostCondition makes one pass that skips quoted text and bracketed names, counts parenthesis
 * depth, and raises on the first fault it meets. The last two helpers test for blank or missing
 * values.
 */
#include "session/SqlText.h"

#include <string>

#include "ovardx/Error.h"

namespace ovardx {

std::string QuoteSqlText(std::string_view value) {
    std::string quoted;
    // Reserves only the unquoted length; each doubled quote adds one character beyond it.
    quoted.reserve(value.size());
    for (char c : value) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted;
}

namespace {

// at is 0-based, so the message's at + 1 calls the first character "character 1".
[[noreturn]] void RefuseCondition(std::string_view what, std::size_t at) {
    RaiseRuntime(errnum::kInvalidProcedureCall,
                 "the filter condition " + std::string(what) + " at character " + std::to_string(at + 1),
                 FailureKind::Input);
}

}  // namespace

void CheckHostCondition(std::string_view condition) {
    std::size_t depth = 0;
    for (std::size_t at = 0; at < condition.size(); ++at) {
        const char c = condition[at];
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            std::size_t end = at + 1;
            // A doubled closing character stands for itself.
            while (true) {
                end = condition.find(close, end);
                if (end == std::string_view::npos) RefuseCondition("has quoted text or a name that does not end", at);
                // In 'it''s' the quote at index 3 is followed by another, so the search resumes at
                // index 5 and ends at the quote at index 6.
                if (end + 1 < condition.size() && condition[end + 1] == close) {
                    end += 2;
                    continue;
                }
                break;
            }
            // Jumping to the closing character keeps parentheses inside quoted text or names out
            // of the depth count.
            at = end;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) RefuseCondition("closes a parenthesis it did not open", at);
            --depth;
        }
    }
    // An empty condition never reaches this, since its depth stays 0.
    if (depth != 0) RefuseCondition("leaves a parenthesis open", condition.size() - 1);
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

bool IsNullOrEmptyText(const Variant& value) {
    switch (value.kind()) {
        case Variant::Kind::Null:
        case Variant::Kind::Empty: return true;
        // Only text is tested for emptiness; a number, even zero, is never taken as no value.
        case Variant::Kind::Text: return value.ToText().empty();
        default: return false;
    }
}

}  // namespace ovardx
