/*
 * Converts the run time's tagged Variant between its kinds. Numeric text goes through ParseNumber,
 * and integer readings round half to even in RoundToInteger before CheckedInteger narrows them.
 * Each reader raises kInvalidUseOfNull on Null and kTypeMismatch on a kind it cannot read; records
 * and lists raise kObjectRequired instead. Equality checks the kind first and compares records and
 * lists by content. Describe builds a readable text of any value, recursing through records and
 * lists and showing bytes in hexadecimal.
 */
#include "ovardx/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ovardx/Error.h"
#include "ovardx/ValueDictionary.h"

namespace ovardx {

namespace {

// Strips only spaces and tabs from both ends. A newline or other whitespace stays in place and
// later fails the character check in ParseNumber.
std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Numeric text as the run time reads it: optional blanks, sign, digits,
// decimal point, exponent. Anything else is a type mismatch.
double ParseNumber(const std::string& text) {
    std::string_view trimmed = TrimSpaces(text);
    // from_chars accepts a leading minus but not a plus, so a single plus is dropped here before
    // parsing.
    if (!trimmed.empty() && trimmed.front() == '+') trimmed.remove_prefix(1);
    // Only digits, sign, point and exponent: "nan" and "inf" are no numbers.
    const bool plainNumber = !trimmed.empty() && trimmed.find_first_not_of("0123456789+-.eE") == std::string_view::npos;
    double value = 0;
    auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // A text passes only if every character is allowed and from_chars consumed all of it. Empty
    // text, "12abc" and "1.2.3" raise kTypeMismatch. "1e400" parses to its end but is out of
    // range, so it reaches the kOverflow line below.
    if (!plainNumber || end != trimmed.data() + trimmed.size() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range))
        RaiseRuntime(errnum::kTypeMismatch, "'" + text + "' is not a number");
    if (ec == std::errc::result_out_of_range) RaiseRuntime(errnum::kOverflow, "'" + text + "' is out of range");
    return value;
}

// Rounds half to even, as the run time's integer conversions do.
std::int64_t RoundToInteger(double value, double low, double high) {
    // nearbyint follows the current rounding mode, which by default rounds to the nearest even
    // value: 2.5 becomes 2 and 3.5 becomes 4.
    double rounded = std::nearbyint(value);
    // NaN compares false against both bounds, so it needs its own test. The bounds are checked on
    // the rounded value so that the cast below is always in range.
    if (std::isnan(rounded) || rounded < low || rounded > high) RaiseRuntime(errnum::kOverflow);
    return static_cast<std::int64_t>(rounded);
}

template <class Int>
Int CheckedInteger(std::int64_t value) {
    // Runs after the 64-bit reading has already rounded, so ToInt16 on 40000 raises kOverflow,
    // while 32767.4 reads as 32767.
    if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max())
        RaiseRuntime(errnum::kOverflow);
    return static_cast<Int>(value);
}

std::string DoubleText(double value) {
    // to_chars without a precision writes the shortest text that reads back as the same double,
    // for example 0.1 as "0.1", which fits this buffer.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

}  // namespace

Variant Variant::Null() {
    Variant v;
    v.value_ = NullTag{};
    return v;
}

Variant::Variant(std::shared_ptr<ValueDictionary> record) : value_(std::move(record)) {}
Variant::Variant(std::shared_ptr<ValueVector> list) : value_(std::move(list)) {}

// Empty reads as "", Booleans as "True" or "False", and doubles in their shortest round-trip form.
// Bytes, records and lists fall to the default and raise kTypeMismatch.
std::string Variant::ToText() const {
    switch (kind()) {
        case Kind::Empty: return {};
        case Kind::Null: RaiseRuntime(errnum::kInvalidUseOfNull);
        case Kind::Bool: return std::get<bool>(value_) ? "True" : "False";
        case Kind::Integer: return std::to_string(std::get<std::int64_t>(value_));
        case Kind::Double: return DoubleText(std::get<double>(value_));
        case Kind::Text: return std::get<std::string>(value_);
        case Kind::Date: return std::get<DateTime>(value_).ToText();
        default: RaiseRuntime(errnum::kTypeMismatch, "value cannot be read as text");
    }
}

std::int64_t Variant::ToInt64() const {
    // kLow is exactly -2^63. kHigh keeps every value that passes the check convertible to int64,
    // so 9.3e18 raises kOverflow instead.
    constexpr double kLow = -9223372036854775808.0;
    constexpr double kHigh = 9223372036854774784.0;  // largest double below 2^63
    switch (kind()) {
        case Kind::Empty: return 0;
        case Kind::Null: RaiseRuntime(errnum::kInvalidUseOfNull);
        case Kind::Bool: return std::get<bool>(value_) ? -1 : 0;
        case Kind::Integer: return std::get<std::int64_t>(value_);
        case Kind::Double: return RoundToInteger(std::get<double>(value_), kLow, kHigh);
        // Text is parsed as a double first, so " 2.5 " becomes 2 and "1e3" becomes 1000. Integer
        // text beyond 2^53 loses precision before the rounding.
        case Kind::Text: return RoundToInteger(ParseNumber(std::get<std::string>(value_)), kLow, kHigh);
        default: RaiseRuntime(errnum::kTypeMismatch, "value cannot be read as a number");
    }
}

// Narrowing goes through ToInt64, so rounding happens once: 32767.6 rounds to 32768 and then
// raises kOverflow.
std::int16_t Variant::ToInt16() const { return CheckedInteger<std::int16_t>(ToInt64()); }
std::int32_t Variant::ToInt32() const { return CheckedInteger<std::int32_t>(ToInt64()); }

double Variant::ToDouble() const {
    switch (kind()) {
        case Kind::Empty: return 0;
        case Kind::Null: RaiseRuntime(errnum::kInvalidUseOfNull);
        case Kind::Bool: return std::get<bool>(value_) ? -1 : 0;
        case Kind::Integer: return static_cast<double>(std::get<std::int64_t>(value_));
        case Kind::Double: return std::get<double>(value_);
        case Kind::Text: return ParseNumber(std::get<std::string>(value_));
        default: RaiseRuntime(errnum::kTypeMismatch, "value cannot be read as a number");
    }
}

bool Variant::ToBool() const {
    switch (kind()) {
        case Kind::Empty: return false;
        case Kind::Null: RaiseRuntime(errnum::kInvalidUseOfNull);
        case Kind::Bool: return std::get<bool>(value_);
        case Kind::Integer: return std::get<std::int64_t>(value_) != 0;
        case Kind::Double: return std::get<double>(value_) != 0;
        // "true" and "false" are matched in any case after trimming, and anything else must be
        // numeric: " 0 " is false, "2" is true, and "yes" raises kTypeMismatch.
        case Kind::Text: {
            const std::string& text = std::get<std::string>(value_);
            std::string_view trimmed = TrimSpaces(text);
            if (EqualsIgnoreCase(trimmed, "true")) return true;
            if (EqualsIgnoreCase(trimmed, "false")) return false;
            return ParseNumber(text) != 0;
        }
        default: RaiseRuntime(errnum::kTypeMismatch, "value cannot be read as a Boolean");
    }
}

DateTime Variant::ToDate() const {
    // Unlike the numeric readers, Empty is not accepted here. It falls to the default and raises
    // kTypeMismatch, as numbers do.
    switch (kind()) {
        case Kind::Null: RaiseRuntime(errnum::kInvalidUseOfNull);
        case Kind::Date: return std::get<DateTime>(value_);
        case Kind::Text: {
            const std::string& text = std::get<std::string>(value_);
            if (auto date = DateTime::Parse(text)) return *date;
            RaiseRuntime(errnum::kTypeMismatch, "'" + text + "' is not a date");
        }
        default: RaiseRuntime(errnum::kTypeMismatch, "value cannot be read as a date");
    }
}

// Returns a reference into this Variant's storage, so it stays valid only while the Variant lives
// and keeps its bytes.
const Bytes& Variant::AsBytes() const {
    if (kind() == Kind::Null) RaiseRuntime(errnum::kInvalidUseOfNull);
    if (kind() != Kind::Bytes) RaiseRuntime(errnum::kTypeMismatch, "value is not a byte array");
    return std::get<Bytes>(value_);
}

std::shared_ptr<ValueDictionary> Variant::AsRecord() const {
    // A wrong kind and a record alternative holding a null pointer both raise kObjectRequired, so
    // callers may dereference the result without a check.
    if (kind() != Kind::Record) RaiseRuntime(errnum::kObjectRequired, "value is not a record");
    auto record = std::get<std::shared_ptr<ValueDictionary>>(value_);
    if (!record) RaiseRuntime(errnum::kObjectRequired, "record is missing");
    return record;
}

std::shared_ptr<ValueVector> Variant::AsList() const {
    if (kind() != Kind::List) RaiseRuntime(errnum::kObjectRequired, "value is not a list");
    auto list = std::get<std::shared_ptr<ValueVector>>(value_);
    if (!list) RaiseRuntime(errnum::kObjectRequired, "list is missing");
    return list;
}

// Different kinds never compare equal, so Integer 1 and Double 1.0 differ. Records and lists are
// equal when they share a pointer (both null included) or when both are non-null with equal
// contents. A null pointer against a non-null one compares unequal.
bool operator==(const Variant& a, const Variant& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Variant::Kind::Record: {
            const auto& x = std::get<std::shared_ptr<ValueDictionary>>(a.value_);
            const auto& y = std::get<std::shared_ptr<ValueDictionary>>(b.value_);
            return x == y || (x && y && *x == *y);
        }
        case Variant::Kind::List: {
            const auto& x = std::get<std::shared_ptr<ValueVector>>(a.value_);
            const auto& y = std::get<std::shared_ptr<ValueVector>>(b.value_);
            return x == y || (x && y && *x == *y);
        }
        default: return a.value_ == b.value_;
    }
}

// Each byte becomes two uppercase digits, high nibble first: 171 picks indexes 10 and 11 and gives
// "AB". An empty array gives "".
std::string HexDigits(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * bytes.size());
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

// Text, numbers and dates go through ToText, so text is shown without quotes. A record or list
// holding a null pointer raises kObjectRequired through AsRecord or AsList.
std::string Describe(const Variant& value) {
    switch (value.kind()) {
        case Variant::Kind::Empty: return "Empty";
        case Variant::Kind::Null: return "Null";
        case Variant::Kind::Bytes: return "0x" + HexDigits(value.AsBytes());
        case Variant::Kind::Record: {
            std::string text = "{";
            for (const auto& [key, item] : *value.AsRecord()) {
                // A size above 1 means an item already follows the opening bracket, so the
                // separator goes before every item but the first: {a: 1, b: 2}.
                if (text.size() > 1) text += ", ";
                text += key + ": " + Describe(item);
            }
            return text + "}";
        }
        case Variant::Kind::List: {
            std::string text = "[";
            for (const auto& item : *value.AsList()) {
                if (text.size() > 1) text += ", ";
                text += Describe(item);
            }
            return text + "]";
        }
        default: return value.ToText();
    }
}

}  // namespace ovardx
