/*
 * Parses and formats calendar dates with an optional time of day. Parse reads "yyyy-mm-dd" or
 * "yyyy/mm/dd", optionally followed by a time after a space or 'T', and checks each field's range
 * and the month's length. The writers put digits straight into a caller's buffer of
 * kDateTimeTextCapacity chars. When a field does not fit its fixed width they fall back to
 * snprintf text instead. DateText, ToText and ToXmlText wrap the writers and build a std::string
 * from the buffer's start to the end each writer returns.
 */
#include "ovardx/DateTime.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "object_library/DateTimeText.h"
#include "object_library/Text.h"

namespace ovardx {

namespace {

// Gregorian rule: 1900 is not a leap year because it divides by 100, while 2000 is because it
// divides by 400.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must lie in 1..12, since it indexes the table; Parse checks that before calling.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads 1 to maxDigits decimal digits from the front of text.
std::optional<int> TakeNumber(std::string_view& text, std::size_t maxDigits) {
    // Stops at maxDigits, so "20240" with 4 yields 2024 and leaves "0". With no leading digit the
    // text is left untouched.
    std::size_t length = 0;
    while (length < text.size() && length < maxDigits && text[length] >= '0' && text[length] <= '9')
        ++length;
    if (length == 0) return std::nullopt;
    int value = 0;
    // Callers pass at most 4 digits, so the value always fits an int.
    std::from_chars(text.data(), text.data() + length, value);
    text.remove_prefix(length);
    return value;
}

bool TakeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<DateTime> DateTime::Parse(std::string_view text) {
    text = TrimBlanks(text);
    DateTime result;
    auto year = TakeNumber(text, 4);
    // Years before 1753 are refused, and four digits cap the year at 9999.
    if (!year || *year < 1753) return std::nullopt;
    // The separator found after the year must appear again between month and day, so "2024-01/05"
    // fails.
    char separator = text.empty() ? '\0' : text.front();
    if (separator != '-' && separator != '/') return std::nullopt;
    text.remove_prefix(1);
    auto month = TakeNumber(text, 2);
    if (!month || !TakeChar(text, separator)) return std::nullopt;
    auto day = TakeNumber(text, 2);
    if (!day) return std::nullopt;
    // The month check comes first, so DaysInMonth never indexes outside its table. For example,
    // 2023-02-29 fails because 2023 is not a leap year.
    if (*month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month))
        return std::nullopt;
    result.Year = *year;
    result.Month = *month;
    result.Day = *day;
    // A date with nothing after it leaves the time fields as DateTime initialises them.
    if (text.empty()) return result;
    if (!TakeChar(text, ' ') && !TakeChar(text, 'T')) return std::nullopt;
    auto hour = TakeNumber(text, 2);
    if (!hour || !TakeChar(text, ':')) return std::nullopt;
    auto minute = TakeNumber(text, 2);
    if (!minute) return std::nullopt;
    int second = 0;
    int millisecond = 0;
    // Seconds are optional, so "2024-01-05 10:30" gives second 0.
    if (TakeChar(text, ':')) {
        auto s = TakeNumber(text, 2);
        if (!s) return std::nullopt;
        second = *s;
        if (TakeChar(text, '.')) {
            std::size_t digits = 0;
            int fraction = 0;
            // Any number of fraction digits is read, but only the first three are kept,
            // truncating: ".12345" gives 123.
            while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
                if (digits < 3) fraction = fraction * 10 + (text.front() - '0');
                ++digits;
                text.remove_prefix(1);
            }
            if (digits == 0) return std::nullopt;
            // Short fractions are scaled to milliseconds: ".5" becomes 500 and ".05" becomes 50.
            for (std::size_t d = digits; d < 3; ++d) fraction *= 10;
            millisecond = fraction;
        }
    }
    // Trailing spaces are allowed; any other leftover text rejects the whole value.
    if (!TrimBlanks(text).empty()) return std::nullopt;
    // A second of 60 is refused, as is any hour above 23 or minute above 59.
    if (*hour > 23 || *minute > 59 || second > 59) return std::nullopt;
    result.Hour = *hour;
    result.Minute = *minute;
    result.Second = second;
    result.Millisecond = millisecond;
    return result;
}

DateTime DateTime::Now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // Milliseconds are not set here and keep their default.
    localtime_r(&now, &local);
    DateTime result;
    result.Year = local.tm_year + 1900;
    result.Month = local.tm_mon + 1;
    result.Day = local.tm_mday;
    result.Hour = local.tm_hour;
    result.Minute = local.tm_min;
    result.Second = local.tm_sec;
    return result;
}

namespace {

// Writes value as exactly `width` decimal digits.
char* FixedDigits(char* out, int value, int width) {
    // Fills from the right and drops any higher digits, so callers check the width first: 7 with
    // width 2 gives "07".
    for (int at = width - 1; at >= 0; --at) {
        out[at] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// Whether every field fits the width its format pads it to, so that the
// fixed writers give what printf's "%04d", "%02d" and "%03d" give.
bool FitsFixedWidths(const DateTime& value) {
    const auto within = [](int field, int most) { return field >= 0 && field <= most; };
    return within(value.Year, 9999) && within(value.Month, 99) && within(value.Day, 99) && within(value.Hour, 99) &&
           within(value.Minute, 99) && within(value.Second, 99) && within(value.Millisecond, 999);
}

// "hh:mm:ss" or "hh:mm:ss.fff" after the date and its separator.
char* WriteTimeOfDay(const DateTime& value, char* out) {
    out = FixedDigits(out, value.Hour, 2);
    *out++ = ':';
    out = FixedDigits(out, value.Minute, 2);
    *out++ = ':';
    out = FixedDigits(out, value.Second, 2);
    // Milliseconds are written only when nonzero, so 10:30:00.000 prints as "10:30:00".
    if (value.Millisecond != 0) {
        *out++ = '.';
        out = FixedDigits(out, value.Millisecond, 3);
    }
    return out;
}

// The printf forms, for fields beyond the fixed widths (negative, or wider
// than their padding): the texts keep what they have always been then.
std::string PrintedDateText(const DateTime& value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", value.Year, value.Month, value.Day);
    return buffer;
}

std::string PrintedDateTimeText(const DateTime& value, char separator) {
    char buffer[32];
    const std::string date = PrintedDateText(value);
    if (value.Millisecond == 0)
        std::snprintf(buffer, sizeof buffer, "%s%c%02d:%02d:%02d", date.c_str(), separator, value.Hour, value.Minute,
                      value.Second);
    else
        std::snprintf(buffer, sizeof buffer, "%s%c%02d:%02d:%02d.%03d", date.c_str(), separator, value.Hour,
                      value.Minute, value.Second, value.Millisecond);
    return buffer;
}

char* CopyText(const std::string& text, char* out) {
    text.copy(out, text.size());
    return out + text.size();
}

char* WriteDateTimeText(const DateTime& value, char separator, char* out) {
    // A field outside its width, such as Year 12345 or a negative value, is written as snprintf
    // formats it.
    if (!FitsFixedWidths(value)) return CopyText(PrintedDateTimeText(value, separator), out);
    out = WriteDateText(value, out);
    *out++ = separator;
    return WriteTimeOfDay(value, out);
}

}  // namespace

char* WriteDateText(const DateTime& value, char* out) {
    // Same fallback as for the date-and-time text, so both paths give identical output for the
    // same fields.
    if (!FitsFixedWidths(value)) return CopyText(PrintedDateText(value), out);
    out = FixedDigits(out, value.Year, 4);
    *out++ = '-';
    out = FixedDigits(out, value.Month, 2);
    *out++ = '-';
    return FixedDigits(out, value.Day, 2);
}

char* WriteXmlDateTimeText(const DateTime& value, char* out) { return WriteDateTimeText(value, 'T', out); }

std::string DateTime::DateText() const {
    char buffer[kDateTimeTextCapacity];
    // The writer returns the end of its output and adds no NUL, so the string is built from that
    // range.
    return std::string(buffer, WriteDateText(*this, buffer));
}

std::string DateTime::ToText() const {
    // When HasTime is false, only the date is written.
    if (!HasTime()) return DateText();
    char buffer[kDateTimeTextCapacity];
    return std::string(buffer, WriteDateTimeText(*this, ' ', buffer));
}

std::string DateTime::ToXmlText() const {
    char buffer[kDateTimeTextCapacity];
    // Unlike ToText, this always includes the time, joined to the date with 'T'.
    return std::string(buffer, WriteXmlDateTimeText(*this, buffer));
}

}  // namespace ovardx
