/*
 * Reads ODBC connection strings into key and value attributes, finds an attribute by key ignoring
 * case, and writes a value back in ODBC form. Braces and doubled '}' are handled the same way in
 * both directions, so a value from OdbcValue parses back to itself.
 */
#include "odbc_backend/OdbcConnectionString.h"

#include <algorithm>

#include "object_library/Text.h"
#include "database/ProviderError.h"

namespace ovardx::odbc {

namespace {

}  // namespace

std::vector<Attribute> ParseOdbcAttributes(std::string_view text) {
    std::vector<Attribute> attributes;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t equals = text.find('=', i);
        const std::size_t semicolon = text.find(';', i);
        // A piece with no '=' before its ';' is skipped: "A;B=1" yields only B. A final piece with
        // no '=' ends the parse.
        if (semicolon < equals || equals == std::string_view::npos) {  // an empty or key-only piece
            if (semicolon == std::string_view::npos) break;
            i = semicolon + 1;
            continue;
        }
        Attribute attribute{std::string(TrimSpace(text.substr(i, equals - i))), {}};
        i = equals + 1;
        while (i < text.size() && text[i] == ' ') ++i;
        // Inside braces ';' and '=' are literal and "}}" stands for one '}', so "PWD={a;b}}c}"
        // gives "a;b}c". Anything after the closing brace up to the next ';' is dropped.
        if (i < text.size() && text[i] == '{') {
            ++i;
            for (;;) {
                if (i >= text.size())
                    sqlite::RaiseProviderError(sqlite::kOpenError, "The value of '" + attribute.key +
                                                                       "' in the ODBC connection string has no closing '}'");
                if (text[i] == '}') {
                    if (i + 1 < text.size() && text[i + 1] == '}') {
                        attribute.value += '}';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                attribute.value += text[i++];
            }
            const std::size_t end = text.find(';', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            const std::size_t end = text.find(';', i);
            // An unbraced value runs to the next ';' or to the end, with spaces trimmed.
            attribute.value = std::string(TrimSpace(text.substr(i, end == std::string_view::npos ? end : end - i)));
            i = end == std::string_view::npos ? text.size() : end + 1;
        }
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

std::optional<std::string> FindAttribute(const std::vector<Attribute>& attributes, std::string_view key) {
    // With duplicate keys the first one wins.
    for (const Attribute& attribute : attributes)
        if (EqualsNoCase(attribute.key, key)) return attribute.value;
    return std::nullopt;
}

std::string OdbcValue(std::string_view value) {
    constexpr std::string_view kSpecial = "[]{}(),;?*=!@";
    // A value is plain when it holds no special character and no leading or trailing space, so an
    // empty value stays empty. "a}b" becomes "{a}}b}".
    const bool plain = value.find_first_of(kSpecial) == std::string_view::npos && TrimSpace(value).size() == value.size();
    if (plain) return std::string(value);
    std::string braced = "{";
    for (const char c : value) {
        braced += c;
        if (c == '}') braced += '}';
    }
    braced += '}';
    return braced;
}

}  // namespace ovardx::odbc
