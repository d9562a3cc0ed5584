/*
 * Checks each configured piece of the library's property string and joins the pieces into it. Each
 * Check function answers a copy of its value or throws ConfigError with a message naming the
 * problem. BuildPropsString does no checking of its own, so callers pass it values that went
 * through these checks first.
 */
#include "tools/ovardx/serve/PropsString.h"

#include <algorithm>

#include "tools/ovardx/serve/ServeConfig.h"

namespace ovardx::serve {

namespace {

bool HasControlByte(std::string_view text) {
    // Bytes below 0x20 and 0x7F count as control bytes. The cast makes bytes of 0x80 and above,
    // which are negative as a plain char, compare high so that they do not match.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string CheckConnectString(std::string_view text) {
    if (text.empty()) throw ConfigError("connect-string is empty");
    // Either brace is refused: a '}' would close the braces early and let the rest of the text be
    // read as new pairs.
    if (text.find('}') != std::string_view::npos || text.find('{') != std::string_view::npos)
        throw ConfigError("connect-string must hold no braces: it goes into the property string as {connect-string}");
    if (HasControlByte(text)) throw ConfigError("connect-string holds a control character");
    return std::string(text);
}

std::string CheckPropertyWord(std::string_view text, const std::string& what) {
    // 1 to 64 characters from ASCII letters, digits, '_', '-' and '.'. With no ';', '=', brace or
    // blank, the value cannot start another pair.
    const bool ok = !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return IsLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    });
    if (!ok) throw ConfigError(what + " takes letters, digits, '.', '_' and '-' only");
    return std::string(text);
}

bool IsLanguage(std::string_view text) {
    // ASCII letters only, 2 to 8 of them: eng passes, while en-US fails on the hyphen and e fails
    // on length.
    return text.size() >= 2 && text.size() <= 8 && std::all_of(text.begin(), text.end(), IsLetter);
}

bool IsKnownLanguage(std::string_view text) {
    // chs is the built-in text; cht and eng have catalogs in resources/.
    // Any other word would quietly answer in chs.
    return text == "chs" || text == "cht" || text == "eng";
}

std::string CheckLanguage(std::string_view text) {
    // The shape check runs first, so a malformed word gets the shape message and not the catalog
    // one.
    if (!IsLanguage(text)) throw ConfigError("language must be two to eight letters, such as chs, cht or eng");
    if (!IsKnownLanguage(text))
        throw ConfigError("language '" + std::string(text) + "' has no texts: it must be chs, cht or eng");
    return std::string(text);
}

std::string CheckOperatorSql(std::string_view text, const std::string& what) {
    // Only control bytes are refused here, and the text is answered as given.
    if (HasControlByte(text)) throw ConfigError(what + " holds a control character");
    return std::string(text);
}

std::string BuildPropsString(const std::string& connectString, std::int32_t user, const std::string& setupType,
                             const std::string& language, std::optional<int> commandTimeoutSeconds) {
    // For example connect string Server=db, user 17, setup type standard, language eng and timeout
    // 30 give
    // Language=eng;ConnectString={Server=db};UserID=17;Setuptype=standard;CommandTimeout=30.
    std::string props = "Language=" + language + ";ConnectString={" + connectString + "};UserID=" +
                        std::to_string(user) + ";Setuptype=" + setupType;
    if (commandTimeoutSeconds) props += ";CommandTimeout=" + std::to_string(*commandTimeoutSeconds);
    return props;
}

}  // namespace ovardx::serve
