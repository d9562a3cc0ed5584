/*
 * Scrubs database names and file paths out of error text before it is shown. The constructor
 * collects the connection string itself, each Data Source and Database value it holds, and each
 * value's absolute and weakly canonical forms. It keeps them longest first and drops values
 * shorter than three characters. operator() replaces every collected string with "[database]",
 * then replaces each run that looks like a path starting with '/' with "[path]". The scrubber is
 * built once per connection string; operator() is const and can be called any number of times.
 */
#include "tools/ovardx/serve/ErrorScrubber.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "object_library/Text.h"

namespace ovardx::serve {

namespace {

// The values of "Data Source" and "Database" in a connection string
// (pairs split at ';' outside quotes; a value may be quoted).
std::vector<std::string> DatabaseNames(std::string_view connectString) {
    std::vector<std::string> names;
    std::size_t start = 0;
    char quote = 0;
    // The loop runs one step past the end and reads a ';' there, so the last pair is handled like
    // any other, with or without a trailing ';'.
    for (std::size_t i = 0; i <= connectString.size(); ++i) {
        const char c = i < connectString.size() ? connectString[i] : ';';
        // Inside quotes every character belongs to the value, ';' and '=' included, and only the
        // matching quote ends it: Data Source='a;b.fdb';User=x yields one name, a;b.fdb.
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c != ';') continue;
        const std::string_view pair = connectString.substr(start, i - start);
        start = i + 1;
        const std::size_t equals = pair.find('=');
        // A pair without '=' is skipped, including the empty one that ';;' produces.
        if (equals == std::string_view::npos) continue;
        const std::string_view key = TrimSpace(pair.substr(0, equals));
        std::string_view value = TrimSpace(pair.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty() && (EqualsNoCase(key, "Data Source") || EqualsNoCase(key, "Database")))
            names.emplace_back(value);
    }
    return names;
}

// Each search resumes past the inserted text, so a replacement that itself contains the searched
// text is not matched again.
void ReplaceAll(std::string& text, const std::string& what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// at must lie within text. A '/' starts a path only at the very start, after whitespace, or after
// one of ' " ( = : [, so the slash in a word such as and/or is kept.
bool StartsPath(const std::string& text, std::size_t at) {
    if (text[at] != '/') return false;
    if (at == 0) return true;
    const char before = text[at - 1];
    return IsAsciiSpace(before) || std::string_view("'\"(=:[").find(before) != std::string_view::npos;
}

bool EndsPath(char c) {
    return IsAsciiSpace(c) || std::string_view("'\"),;]").find(c) != std::string_view::npos;
}

}  // namespace

ErrorScrubber::ErrorScrubber(const std::string& connectString) {
    secrets_.push_back(connectString);
    for (const std::string& name : DatabaseNames(connectString)) {
        secrets_.push_back(name);
        std::error_code ignored;
        // A form that cannot be computed sets the error code and is skipped; the plain name is
        // kept either way.
        const std::filesystem::path absolute = std::filesystem::absolute(name, ignored);
        if (!ignored) secrets_.push_back(absolute.string());
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(name, ignored);
        if (!ignored) secrets_.push_back(canonical.string());
    }
    // Longest first, so a full path is replaced whole before a shorter name inside it can break it
    // apart. unique then drops equal neighbours, and values under three characters are removed so
    // they do not replace ordinary text.
    std::sort(secrets_.begin(), secrets_.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    secrets_.erase(std::unique(secrets_.begin(), secrets_.end()), secrets_.end());
    std::erase_if(secrets_, [](const std::string& secret) { return secret.size() < 3; });
}

std::string ErrorScrubber::operator()(std::string text) const {
    for (const std::string& secret : secrets_) ReplaceAll(text, secret, "[database]");
    std::string scrubbed;
    scrubbed.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Database values are already replaced, so this pass sees only the remaining paths: cannot
        // open '/srv/a.fdb' becomes cannot open '[path]'. The scan stops at the closing quote,
        // which is then copied like any other character.
        if (!StartsPath(text, i)) {
            scrubbed += text[i++];
            continue;
        }
        while (i < text.size() && !EndsPath(text[i])) ++i;
        scrubbed += "[path]";
    }
    return scrubbed;
}

}  // namespace ovardx::serve
