/*
 * Checks a request's query parameters and turns them into the values the endpoints use. The
 * constructor refuses the whole query on the first bad pair. Afterwards every held value has a
 * known name, appears once, and is at most 256 bytes of UTF-8 without bytes below 0x20. The
 * accessors then read by name: Text gives the raw value, while Number and Flag parse it and throw
 * BadRequest on a bad one. The free functions build the timestamp, plan filter and language values
 * from a RequestParams.
 */
#include "tools/ovardx/serve/RequestParams.h"

#include <algorithm>
#include <charconv>
#include <regex>

#include "object_library/Text.h"
#include "ovardx/DateTime.h"
#include "session/TimeStamp.h"
#include "tools/ovardx/serve/PropsString.h"

namespace ovardx::serve {

namespace {

constexpr std::size_t kMaxValue = 256;

// A parameter's name as the answer shows it: a client's name may be long.
std::string Shown(const std::string& name) { return name.substr(0, 64); }

// yyyy-m-d or yyyy-mm-dd, and a day the library's date reading takes
// (a calendar day SQL Server's datetime holds, 1753 onwards), so that what
// passes here cannot be refused there.
bool IsDate(const std::string& text) {
    // The regex fixes only the shape. DateTime::Parse then refuses a text that fits the pattern
    // but names no valid day, such as one with month 13.
    static const std::regex kDate(R"(\d{4}-\d{1,2}-\d{1,2})");
    return std::regex_match(text, kDate) && DateTime::Parse(text).has_value();
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // The default continuation range for the second byte; the lead cases below narrow it.
        unsigned low = 0x80, high = 0xBF;  // the bounds of the second byte
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;  // overlong below
            if (lead == 0xED) high = 0x9F; // surrogates above
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;  // overlong below
            if (lead == 0xF4) high = 0x8F; // past U+10FFFF above
        } else {
            // A lead from 80 to BF is a stray continuation byte, and F5 and above would go past
            // U+10FFFF.
            return false;
        }
        // A sequence cut off at the end of the text is refused.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            // Only the second byte has the narrowed bounds, and later ones take 80 to BF. For
            // example E0 80 80 fails because 80 is below A0, and C3 A9 passes.
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

RequestParams::RequestParams(const std::multimap<std::string, std::string>& params,
                             std::initializer_list<std::string_view> allowed) {
    // The multimap keeps duplicates, so every pair is checked. The checks run in order, and the
    // first failure throws.
    for (const auto& [name, value] : params) {
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            throw BadRequest(Shown(name), "unknown query parameter '" + Shown(name) + "'");
        // The second pair with a name fails to insert and throws. The name is known here, so it is
        // shown whole.
        if (!values_.emplace(name, value).second)
            throw BadRequest(name, "query parameter '" + name + "' is given twice");
        if (value.size() > kMaxValue) throw BadRequest(name, "query parameter '" + name + "' is too long");
        // Only bytes below 0x20 are refused here; 0x7F passes this check.
        if (std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            throw BadRequest(name, "query parameter '" + name + "' holds a control character");
        if (!IsUtf8(value)) throw BadRequest(name, "query parameter '" + name + "' is not UTF-8");
    }
}

std::string RequestParams::Text(std::string_view name, std::string fallback) const {
    const auto found = values_.find(name);
    // fallback is taken by value and moved out, so a temporary passed by the caller is not copied
    // again.
    return found == values_.end() ? std::move(fallback) : found->second;
}

std::int64_t RequestParams::Number(std::string_view name, std::int64_t low, std::int64_t high,
                                   std::int64_t fallback) const {
    const auto found = values_.find(name);
    if (found == values_.end()) return fallback;
    const std::string& text = found->second;
    std::int64_t number = 0;
    // from_chars takes no leading '+' or blank, so +5 and " 5" fail. end must reach the end of the
    // text, so 12x fails too. Bounds are inclusive: low 1 and high 100 take both 1 and 100.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number < low || number > high)
        throw BadRequest(std::string(name), std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high));
    return number;
}

bool RequestParams::Flag(std::string_view name, bool fallback) const {
    const auto found = values_.find(name);
    if (found == values_.end()) return fallback;
    // The match is exact and case-sensitive, so True or yes throws.
    if (found->second == "1" || found->second == "true") return true;
    if (found->second == "0" || found->second == "false") return false;
    throw BadRequest(std::string(name), std::string(name) + " must be 1, 0, true or false");
}

std::string TimeStampParam(const RequestParams& params) {
    // Absent gives an empty text, which is then checked the same way as a value the client sent
    // empty.
    std::string text = params.Text("timestamp");
    // The library's own reading, so that what passes here pages there.
    if (!ParseTimeStamp(text))
        throw BadRequest("timestamp", "timestamp must be empty or 0x with 1 to 16 hexadecimal digits, not " + QuotedBound(text));
    // The text is answered as the client gave it, not in parsed form.
    return text;
}

std::string PlanFilterText(const RequestParams& params, const std::string& operatorTsql) {
    struct Criterion {
        std::string_view param;
        std::string_view key;
        bool date;
    };
    // The filter always follows this order, whatever order the query used: number=C013 and uuid=u1
    // give UUID=u1||Number=C013.
    static constexpr Criterion kCriteria[] = {{"uuid", "UUID", false},       {"number", "Number", false},
                                              {"name", "Name", false},       {"date-from", "DateFrom", true},
                                              {"date-to", "DateTo", true}};
    std::string filter;
    for (const Criterion& criterion : kCriteria) {
        if (!params.Has(criterion.param)) continue;
        const std::string value = params.Text(criterion.param);
        const std::string param(criterion.param);
        // FindNoCase makes tsql, TSQL and TSql all refused, so no value can carry a TSql key of
        // its own.
        if (value.find('|') != std::string::npos || FindNoCase(value, "tsql") != std::string::npos)
            throw BadRequest(param, param + " must hold neither '|' nor 'TSql'");
        // '=' belongs to the filter's syntax as '|' does: "number=garbage=C013"
        // is a malformed value, not a number to look for.
        if (value.find('=') != std::string::npos) throw BadRequest(param, param + " must not hold '='");
        // An empty date fails here too, because the regex needs digits. Only the text criteria may
        // be given empty.
        if (criterion.date && !IsDate(value)) throw BadRequest(param, param + " must be a date yyyy-mm-dd");
        // An empty text value passes the checks but adds no criterion.
        if (value.empty()) continue;
        // "||" is put only between criteria, so number=C013 and name=Pump give
        // Number=C013||Name=Pump.
        filter += (filter.empty() ? "" : "||") + std::string(criterion.key) + "=" + value;
    }
    // The operator's TSql always comes last and is not checked here; it comes from the caller, not
    // the query.
    if (!operatorTsql.empty()) filter += (filter.empty() ? "" : "||") + std::string("TSql=") + operatorTsql;
    return filter;
}

std::string LanguageParam(const RequestParams& params, const std::string& keyLanguage) {
    // Absent gives the key's language; present but empty fails IsKnownLanguage below and is
    // refused.
    if (!params.Has("language")) return keyLanguage;
    std::string language = params.Text("language");
    // Any other word would quietly answer in chs.
    if (!IsKnownLanguage(language)) throw BadRequest("language", "language must be chs, cht or eng");
    return language;
}

}  // namespace ovardx::serve
