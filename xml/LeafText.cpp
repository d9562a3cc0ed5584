#include "xml/LeafText.h"

#include <charconv>
#include <cmath>
#include <optional>

#include <libxml/parserInternals.h>

#include "object_library/DateTimeText.h"
#include "ovardx/Error.h"

namespace ovardx::xml {

static_assert(kMaxTextBytes == XML_MAX_TEXT_LENGTH, "the limit is libxml2's default for one text node");

namespace {

// Digits an xs:decimal validator counts: those of the integer part without
// its leading zeros, and all of the fraction.
int CountedDigits(std::string_view text) {
    int digits = 0;
    bool leading = true;
    for (char c : text) {
        if (c == '.') {
            leading = false;
            continue;
        }
        if (c < '0' || c > '9') continue;
        if (leading && c == '0') continue;
        leading = false;
        ++digits;
    }
    return digits;
}

// "1.2500" -> "1.25", "2.000" -> "2", "-0.000" -> "-0".
std::string WithoutTrailingZeros(std::string text) {
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string Fixed(double value, std::optional<int> fractionDigits) {
    // Fixed notation of the largest double has 309 digits before the point;
    // the shortest round-trip of the smallest needs about 770 after it.
    char buffer[1100];
    auto [end, ec] = fractionDigits
                         ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, *fractionDigits)
                         : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) RaiseRuntime(errnum::kOverflow, "the number cannot be written");
    return std::string(buffer, end);
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// What stands at the front of a text: a character XML 1.0 allows, a UTF-8
// sequence of a character it does not allow, or a byte that starts no UTF-8
// sequence; with the number of bytes it takes.
struct Front {
    enum class Kind { Allowed, Disallowed, NotUtf8 } kind;
    std::size_t length;
};

Front FrontOf(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char first = byte(0);
    if (first < 0x80) {
        const bool allowed = first >= 0x20 || first == '\t' || first == '\n' || first == '\r';
        return {allowed ? Front::Kind::Allowed : Front::Kind::Disallowed, 1};
    }
    if (first >= 0xC2 && first <= 0xDF && continuation(1)) return {Front::Kind::Allowed, 2};
    if (first >= 0xE0 && first <= 0xEF && continuation(1) && continuation(2)) {
        const unsigned code = ((first & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
        if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) return {Front::Kind::NotUtf8, 1};
        return {code == 0xFFFE || code == 0xFFFF ? Front::Kind::Disallowed : Front::Kind::Allowed, 3};
    }
    if (first >= 0xF0 && first <= 0xF4 && continuation(1) && continuation(2) && continuation(3)) {
        const unsigned code = ((first & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) |
                              (byte(3) & 0x3Fu);
        if (code >= 0x10000 && code <= 0x10FFFF) return {Front::Kind::Allowed, 4};
    }
    return {Front::Kind::NotUtf8, 1};
}

// The shortest text of a value with at most four digits after the point,
// written from the integer value * 10^digits; false for any other value.
// That integer over 10^digits must give the value back exactly (double
// division rounds as reading the text does), for the fewest digits, and
// the digits must be finer than the value's precision, so that no other
// text of as many digits reads back to it.
bool AppendShortDecimal(double value, std::string& out) {
    static constexpr double kScales[] = {10.0, 100.0, 1000.0, 10000.0};
    static constexpr double kTwoTo52 = 4503599627370496.0;
    const double magnitude = std::abs(value);
    if (magnitude == 0) return false;  // -0 keeps its sign through the general path
    for (int digits = 1; digits <= 4; ++digits) {
        const double scale = kScales[digits - 1];
        if (magnitude * scale >= kTwoTo52) return false;
        const double scaled = std::nearbyint(magnitude * scale);
        if (scaled / scale != magnitude) continue;
        const auto whole = static_cast<std::int64_t>(scaled);
        const auto divisor = static_cast<std::int64_t>(scale);
        char buffer[32];
        char* at = buffer;
        if (value < 0) *at++ = '-';
        at = std::to_chars(at, buffer + sizeof buffer, whole / divisor).ptr;
        *at++ = '.';
        std::int64_t fraction = whole % divisor;
        for (int place = digits - 1; place >= 0; --place) {
            at[place] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        out.append(buffer, static_cast<std::size_t>(at + digits - buffer));
        return true;
    }
    return false;
}

}  // namespace

void AppendDecimalText(double value, std::string& out) {
    if (std::isnan(value)) return void(out.append("NaN"));
    if (std::isinf(value)) return void(out.append(value > 0 ? "INF" : "-INF"));
    // A whole number below 2^53 is exact as an integer, so its shortest
    // text is its digits; to_chars of the integer writes them faster. -0
    // keeps its sign through the general path.
    if (value == std::trunc(value) && std::abs(value) < 9007199254740992.0 && (value != 0 || !std::signbit(value))) {
        char buffer[24];
        const char* end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value)).ptr;
        return void(out.append(buffer, static_cast<std::size_t>(end - buffer)));
    }
    if (AppendShortDecimal(value, out)) return;
    // Fixed notation of the largest double has 309 digits before the point;
    // the shortest round-trip of the smallest needs about 770 after it.
    char buffer[1100];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) RaiseRuntime(errnum::kOverflow, "the number cannot be written");
    const std::string_view shortest(buffer, static_cast<std::size_t>(end - buffer));
    if (CountedDigits(shortest) <= kMaxDecimalDigits) return void(out.append(shortest));
    const std::size_t point = shortest.find('.');
    const int integerDigits = CountedDigits(shortest.substr(0, point));
    if (point == std::string_view::npos || integerDigits >= kMaxDecimalDigits) return void(out.append(shortest));
    out.append(WithoutTrailingZeros(Fixed(value, kMaxDecimalDigits - integerDigits)));
}

std::string DecimalText(double value) {
    std::string text;
    AppendDecimalText(value, text);
    return text;
}

namespace {

// Where the first byte of text that XML cannot carry as it is stands, or npos.
std::size_t FirstUnsafe(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x80) {  // most of any text
            ++at;
            continue;
        }
        const Front front = FrontOf(text.substr(at));
        if (front.kind != Front::Kind::Allowed) return at;
        at += front.length;
    }
    return std::string_view::npos;
}

}  // namespace

void AppendXmlSafeText(std::string_view text, std::string& out) {
    std::size_t at = FirstUnsafe(text);
    if (at == std::string_view::npos && text.size() <= kMaxTextBytes) return void(out.append(text));
    const std::size_t start = out.size();
    std::size_t copied = 0;  // text before this offset is in out
    while (at < text.size()) {
        const Front front = FrontOf(text.substr(at));
        if (front.kind == Front::Kind::Allowed) {
            at += front.length;
            continue;
        }
        // One replacement per disallowed character, and per byte that
        // starts no UTF-8 sequence.
        out.append(text, copied, at - copied);
        out.append(kReplacement);
        at += front.length;
        copied = at;
    }
    out.append(text, copied);
    if (out.size() - start > kMaxTextBytes) {
        // Cut before a character that would reach beyond the limit with
        // the replacement character after it.
        std::size_t cut = start + kMaxTextBytes - kReplacement.size();
        while (cut > start && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
        out.append(kReplacement);
    }
}

std::string XmlSafeText(std::string text) {
    if (FirstUnsafe(text) == std::string::npos && text.size() <= kMaxTextBytes) return text;
    std::string safe;
    safe.reserve(text.size() + 8);
    AppendXmlSafeText(text, safe);
    return safe;
}

void AppendLeafText(const Variant& value, LeafType type, std::string& out) {
    switch (value.kind()) {
        case Variant::Kind::Empty: return;
        case Variant::Kind::Bool: return void(out.append(value.ToBool() ? "true" : "false"));
        case Variant::Kind::Integer: {
            char buffer[24];
            const char* end = std::to_chars(buffer, buffer + sizeof buffer, value.ToInt64()).ptr;
            return void(out.append(buffer, static_cast<std::size_t>(end - buffer)));
        }
        case Variant::Kind::Double: return AppendDecimalText(value.ToDouble(), out);
        case Variant::Kind::Text: return AppendXmlSafeText(value.ToText(), out);
        case Variant::Kind::Date: {
            const DateTime date = value.ToDate();
            char buffer[kDateTimeTextCapacity];
            char* end = type == LeafType::Date && !date.HasTime() ? WriteDateText(date, buffer)
                                                                         : WriteXmlDateTimeText(date, buffer);
            return void(out.append(buffer, static_cast<std::size_t>(end - buffer)));
        }
        case Variant::Kind::Bytes: {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            const Bytes& bytes = value.AsBytes();
            std::size_t at = out.size();
            out.resize(at + 2 * bytes.size());
            for (const std::uint8_t b : bytes) {
                out[at++] = kDigits[b >> 4];
                out[at++] = kDigits[b & 0x0F];
            }
            return;
        }
        default: RaiseRuntime(errnum::kTypeMismatch, "the value is not a plain value");
    }
}

std::string LeafText(const Variant& value, LeafType type) {
    std::string text;
    AppendLeafText(value, type, text);
    return text;
}

}  // namespace ovardx::xml
