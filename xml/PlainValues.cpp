#include "xml/PlainValues.h"

#include <algorithm>
#include <cstddef>

namespace ovardx::xml {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `at` as a number, or answers -1.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!IsDigit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "-?d+" with at most maxDigits digits: within every integer type's range
// for the limits used below.
bool ShortInteger(std::string_view text, std::size_t maxDigits) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    if (text.empty() || text.size() > maxDigits) return false;
    for (const char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// "-?d+(.d+)?" with at most 24 digits, libxml2's limit for a decimal: those
// of the integer part after its leading zeros, and all of the fraction.
bool PlainDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view integer = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (integer.empty() || (point != std::string_view::npos && fraction.empty())) return false;
    const std::size_t leadingZeros = std::min(integer.find_first_not_of('0'), integer.size());
    if (integer.size() - leadingZeros + fraction.size() > 24) return false;
    for (const char c : integer)
        if (!IsDigit(c)) return false;
    for (const char c : fraction)
        if (!IsDigit(c)) return false;
    return true;
}

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// "yyyy-mm-dd" of a day of the calendar, years 1 to 9999.
bool PlainDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    const int year = Digits(text, 0, 4);
    const int month = Digits(text, 5, 2);
    const int day = Digits(text, 8, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int days = month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
    return day <= days;
}

// "yyyy-mm-ddThh:mm:ss" with an optional fraction of a second, no zone.
bool PlainDateTime(std::string_view text) {
    if (text.size() < 19 || !PlainDate(text.substr(0, 10)) || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return false;
    const int hour = Digits(text, 11, 2);
    const int minute = Digits(text, 14, 2);
    const int second = Digits(text, 17, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
    if (text.size() == 19) return true;
    if (text[19] != '.' || text.size() == 20 || text.size() > 29) return false;
    for (std::size_t at = 20; at < text.size(); ++at)
        if (!IsDigit(text[at])) return false;
    return true;
}

bool PlainHexBinary(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0) return false;
    for (const char c : text)
        if (!IsDigit(c) && !(c >= 'A' && c <= 'F') && !(c >= 'a' && c <= 'f')) return false;
    return true;
}

}  // namespace

bool SurelyValidValue(PlainValueType type, std::string_view text) {
    switch (type) {
        case PlainValueType::String: return true;  // libxml2 takes any text as a string
        case PlainValueType::Decimal: return PlainDecimal(text);
        case PlainValueType::Integer:
        case PlainValueType::Long: return ShortInteger(text, 18);
        case PlainValueType::Int: return ShortInteger(text, 9);
        case PlainValueType::Short: return ShortInteger(text, 4);
        case PlainValueType::Boolean: return text == "true" || text == "false" || text == "1" || text == "0";
        case PlainValueType::Date: return PlainDate(text);
        case PlainValueType::DateTime: return PlainDateTime(text);
        case PlainValueType::HexBinary: return PlainHexBinary(text);
        case PlainValueType::Other: return false;
    }
    return false;
}

}  // namespace ovardx::xml
