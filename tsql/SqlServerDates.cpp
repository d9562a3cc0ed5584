/*
 * Reproduces SQL Server's date conversions and arithmetic by turning a DateTime into milliseconds
 * since 1970-01-01 (ToMs), working on that count, and turning it back (FromMs). Fit is where a
 * count is rounded to what a DateType holds and checked against the type's range. The converting
 * and adding functions send their results through Fit and raise kStatementError with a SQL Server
 * message when it answers nothing; the empty text in ConvertTextToDate is the one result that
 * skips it. Date parts are looked up by name in one table, whose order also gives each part's full
 * name.
 */
#include "tsql/SqlServerDates.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "database/ProviderError.h"
#include "object_library/Text.h"

namespace ovardx::sqlite {

namespace {

using namespace std::chrono;

// kMsPerDay is 86,400,000, so a day number for years 1753 to 9999 times it stays far inside int64.
constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr std::int64_t kMsPerHour = 60 * kMsPerMinute;
constexpr std::int64_t kMsPerDay = 24 * kMsPerHour;

constexpr const char* kTextConversionFailed =
    "Conversion failed when converting date and/or time from character string.";

// Days since 1970-01-01 in the proleptic Gregorian calendar, negative before; 1970-01-02 is 1.
std::int64_t DayNumber(int year, int month, int day) {
    return sys_days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                    std::chrono::day{static_cast<unsigned>(day)}}
        .time_since_epoch()
        .count();
}

// Rounds toward negative infinity, so times before 1970 fall into the right day or second:
// FloorDiv(-1, 1000) is 0 - 1 = -1, where plain division gives 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Milliseconds since 1970-01-01 00:00, negative before.
std::int64_t ToMs(const DateTime& v) {
    return DayNumber(v.Year, v.Month, v.Day) * kMsPerDay + v.Hour * kMsPerHour + v.Minute * kMsPerMinute +
           v.Second * kMsPerSecond + v.Millisecond;
}

DateTime FromMs(std::int64_t ms) {
    // Floor division keeps rest in 0..kMsPerDay-1 even for negative counts: ms = -1 gives day -1
    // (1969-12-31) and rest 86,399,999, which reads as 23:59:59.999.
    const std::int64_t day = FloorDiv(ms, kMsPerDay);
    std::int64_t rest = ms - day * kMsPerDay;
    const year_month_day date{sys_days{days{day}}};
    DateTime v;
    v.Year = static_cast<int>(date.year());
    v.Month = static_cast<int>(static_cast<unsigned>(date.month()));
    v.Day = static_cast<int>(static_cast<unsigned>(date.day()));
    v.Hour = static_cast<int>(rest / kMsPerHour);
    rest %= kMsPerHour;
    v.Minute = static_cast<int>(rest / kMsPerMinute);
    rest %= kMsPerMinute;
    v.Second = static_cast<int>(rest / kMsPerSecond);
    v.Millisecond = static_cast<int>(rest % kMsPerSecond);
    return v;
}

// Ranges are half-open: most types run from 1753-01-01 up to 10000-01-01 exclusive. Smalldatetime
// runs from 1900-01-01 up to 2079-06-07 00:00 exclusive (23 hours plus 60 minutes past
// 2079-06-06), so its last value is 23:59 that day.
const std::int64_t kFirstMs = DayNumber(1753, 1, 1) * kMsPerDay;
const std::int64_t kEndMs = (DayNumber(9999, 12, 31) + 1) * kMsPerDay;
const std::int64_t kSmallFirstMs = DayNumber(1900, 1, 1) * kMsPerDay;
const std::int64_t kSmallEndMs = DayNumber(2079, 6, 6) * kMsPerDay + 23 * kMsPerHour + 60 * kMsPerMinute;

// Rounds milliseconds since 1970 to what `type` holds; nothing when the
// result is outside the type's range.
std::optional<std::int64_t> Fit(std::int64_t ms, DateTypeInfo type) {
    switch (type.type) {
        case DateType::DateTime: {
            // 300 ticks a second; ms -> nearest tick -> ms as SQL Server shows it.
            const std::int64_t second = FloorDiv(ms, kMsPerSecond);
            // The remainder is rounded half up to the nearest 1/300 s. A remainder of 5 ms gives
            // (1500+500)/1000 = 2 ticks, then (2000+150)/300 = 7 ms, hence .007. A remainder of
            // 999 ms gives 300 ticks and 1000 ms, which carries into the next second.
            const std::int64_t ticks = ((ms - second * kMsPerSecond) * 300 + 500) / 1000;
            ms = second * kMsPerSecond + (ticks * 1000 + 150) / 300;
            break;
        }
        case DateType::SmallDateTime: {
            const std::int64_t minute = FloorDiv(ms, kMsPerMinute);
            // A remainder of 29,999 ms or more moves to the next minute: 12:00:29.998 stays 12:00,
            // while 12:00:29.999 becomes 12:01.
            ms = (minute + (ms - minute * kMsPerMinute >= 29999 ? 1 : 0)) * kMsPerMinute;
            break;
        }
        case DateType::Date: ms = FloorDiv(ms, kMsPerDay) * kMsPerDay; break;
        case DateType::DateTime2:
            // From precision 3 up, milliseconds stay as they are. Below that, unit is 10^(3-p) ms
            // and the count rounds half up to it: p = 1 turns .250 into floor(300/100)*100 = .300.
            if (type.precision < 3) {
                std::int64_t unit = 1;
                for (int i = type.precision; i < 3; ++i) unit *= 10;
                ms = FloorDiv(ms + unit / 2, unit) * unit;
            }
            break;
    }
    const bool small = type.type == DateType::SmallDateTime;
    // The range check runs after rounding, so a value that rounds past the end is refused:
    // 9999-12-31 23:59:59.999 as datetime becomes 10000-01-01 and answers nothing.
    if (ms < (small ? kSmallFirstMs : kFirstMs) || ms >= (small ? kSmallEndMs : kEndMs)) return std::nullopt;
    return ms;
}

std::string_view TypeName(DateType type) {
    switch (type) {
        case DateType::DateTime: return "datetime";
        case DateType::SmallDateTime: return "smalldatetime";
        case DateType::Date: return "date";
        case DateType::DateTime2: return "datetime2";
    }
    return "datetime";
}

[[noreturn]] void RaiseAddOverflow(DateType type) {
    RaiseProviderError(kStatementError,
                       "Adding a value to a '" + std::string(TypeName(type)) + "' column caused an overflow.");
}

// Shared by AddDays and DateAdd, which report any out-of-range result as SQL Server's add
// overflow.
DateTime FitOrRaiseAdd(std::int64_t ms, DateTypeInfo type) {
    const auto fitted = Fit(ms, type);
    if (!fitted) RaiseAddOverflow(type.type);
    return FromMs(*fitted);
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits after the decimal point of the seconds, empty when none.
std::string_view FractionDigits(std::string_view text) {
    // Only a dot after the last colon counts, so a text without a time, such as '2024.01.02', has
    // no fraction.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return {};
    const std::size_t dot = text.find('.', colon);
    if (dot == std::string_view::npos) return {};
    std::string_view digits = text.substr(dot + 1);
    return digits.substr(0, std::min(digits.find_first_not_of("0123456789"), digits.size()));
}

int WeekdayIndex(std::int64_t dayNumber) {  // 0 Sunday .. 6 Saturday; 1970-01-01 was a Thursday
    // The second modulo brings negative day numbers into 0..6: day -5 gives (-1 + 7) % 7 = 6,
    // Saturday 1969-12-27.
    return static_cast<int>(((dayNumber + 4) % 7 + 7) % 7);
}

// DATEDIFF answers an int, so counts outside the int32 range raise SQL Server's message instead of
// wrapping.
std::int64_t CheckedInt(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        RaiseProviderError(kStatementError,
                           "The datediff function resulted in an overflow. The number of dateparts separating two "
                           "date/time instances is too large. Try to use datediff with a less precise datepart.");
    }
    return value;
}

std::string Format(const char* pattern, const DateTime& v) {
    // All seven fields are passed each time; a pattern uses the leading ones it names and snprintf
    // ignores the rest, so one helper serves every style.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, pattern, v.Year, v.Month, v.Day, v.Hour, v.Minute, v.Second,
                  v.Millisecond);
    return buffer;
}

std::string FormatTime(const DateTime& v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", v.Hour, v.Minute, v.Second);
    return buffer;
}

struct PartName {
    std::string_view name;
    DatePart part;
};

// DatePartName relies on each part's full name being listed before its abbreviations.
// DatePartNamed takes the first case-insensitive match, and no name appears twice.
constexpr std::array kPartNames{
    PartName{"year", DatePart::Year},           PartName{"yy", DatePart::Year},
    PartName{"yyyy", DatePart::Year},           PartName{"quarter", DatePart::Quarter},
    PartName{"qq", DatePart::Quarter},          PartName{"q", DatePart::Quarter},
    PartName{"month", DatePart::Month},         PartName{"mm", DatePart::Month},
    PartName{"m", DatePart::Month},             PartName{"dayofyear", DatePart::DayOfYear},
    PartName{"dy", DatePart::DayOfYear},        PartName{"y", DatePart::DayOfYear},
    PartName{"day", DatePart::Day},             PartName{"dd", DatePart::Day},
    PartName{"d", DatePart::Day},               PartName{"week", DatePart::Week},
    PartName{"wk", DatePart::Week},             PartName{"ww", DatePart::Week},
    PartName{"weekday", DatePart::Weekday},     PartName{"dw", DatePart::Weekday},
    PartName{"w", DatePart::Weekday},
    PartName{"hour", DatePart::Hour},           PartName{"hh", DatePart::Hour},
    PartName{"minute", DatePart::Minute},       PartName{"mi", DatePart::Minute},
    PartName{"n", DatePart::Minute},            PartName{"second", DatePart::Second},
    PartName{"ss", DatePart::Second},           PartName{"s", DatePart::Second},
    PartName{"millisecond", DatePart::Millisecond}, PartName{"ms", DatePart::Millisecond},
};

}  // namespace

std::string CanonicalDateText(const DateTime& v) { return Format("%04d-%02d-%02d %02d:%02d:%02d.%03d", v); }

DateTime ConvertTextToDate(std::string_view text, DateTypeInfo type, DateText source) {
    text = TrimBlanks(text);
    if (text.empty()) {
        // SQL Server's empty date; for date and datetime2 the backend refuses
        // rather than guess.
        if (type.type == DateType::DateTime || type.type == DateType::SmallDateTime) return DateTime{};
        RaiseProviderError(kStatementError, kTextConversionFailed);
    }
    std::string dashed;
    // The 'yyyymmdd' form is given dashes before parsing: '20240315 10:00' becomes '2024-03-15
    // 10:00'. Eight digits followed by anything but a blank are left as they are. `dashed` is
    // declared outside the block because `text` then views it.
    if (text.size() >= 8 && AllDigits(text.substr(0, 8)) && (text.size() == 8 || text[8] == ' ')) {
        dashed = std::string(text.substr(0, 4)) + '-' + std::string(text.substr(4, 2)) + '-' +
                 std::string(text.substr(6));
        text = dashed;
    }
    const auto parsed = DateTime::Parse(text);
    if (!parsed) RaiseProviderError(kStatementError, kTextConversionFailed);
    // Only host literals have their fraction length checked. With datetime, '10:00:00.1234' has
    // four digits against a limit of 3 and is refused. With datetime2, '.1230000' passes but
    // '.1234' is refused, because the digits past the millisecond are not all zero.
    if (source == DateText::Literal) {
        const std::string_view fraction = FractionDigits(text);
        const bool threeDigitTypes = type.type == DateType::DateTime || type.type == DateType::SmallDateTime;
        if (fraction.size() > (threeDigitTypes ? 3u : 7u)) RaiseProviderError(kStatementError, kTextConversionFailed);
        if (type.type == DateType::DateTime2 && fraction.size() > 3 &&
            fraction.substr(3).find_first_not_of('0') != std::string_view::npos) {
            RaiseProviderError(kStatementError,
                               "Conversion failed: this database keeps times to the millisecond, not below.");
        }
    }
    // Fit also rounds: '10:00:00.002' read as datetime becomes .003.
    const auto fitted = Fit(ToMs(*parsed), type);
    if (!fitted) {
        RaiseProviderError(kStatementError, "The conversion of a varchar data type to a " +
                                                std::string(TypeName(type.type)) +
                                                " data type resulted in an out-of-range value.");
    }
    return FromMs(*fitted);
}

DateTime ConvertDaysToDate(double days, DateTypeInfo type) {
    // Only datetime and smalldatetime take numbers; every other type raises the explicit
    // conversion message before the value is looked at.
    if (type.type != DateType::DateTime && type.type != DateType::SmallDateTime) {
        RaiseProviderError(kStatementError, "Explicit conversion from a number to data type " +
                                                std::string(TypeName(type.type)) + " is not allowed.");
    }
    // The bound keeps days times 86,400,000 inside int64 before llround (4e6 days is about 3.5e14
    // ms). Together with isfinite it sends NaN and infinities to the arithmetic overflow message.
    const double limit = 4.0e6;  // days; well beyond 9999-12-31
    std::optional<std::int64_t> fitted;
    if (std::isfinite(days) && std::abs(days) < limit) {
        // Day 0 is 1900-01-01 and fractions are rounded to the millisecond. So 1.5 gives
        // 1900-01-02 12:00:00, and -1 gives 1899-12-31, which datetime holds but smalldatetime
        // refuses.
        fitted = Fit(DayNumber(1900, 1, 1) * kMsPerDay + std::llround(days * static_cast<double>(kMsPerDay)), type);
    }
    if (!fitted) {
        RaiseProviderError(kStatementError, "Arithmetic overflow error converting expression to data type " +
                                                std::string(TypeName(type.type)) + ".");
    }
    return FromMs(*fitted);
}

DateTime RoundToType(const DateTime& value, DateTypeInfo type) {
    const auto fitted = Fit(ToMs(value), type);
    if (!fitted) {
        RaiseProviderError(kStatementError, "The value is out of the range of data type " +
                                                std::string(TypeName(type.type)) + ".");
    }
    return FromMs(*fitted);
}

DateTime AddDays(const DateTime& value, double days, DateTypeInfo type) {
    // Same 4e6-day guard as ConvertDaysToDate, reported here as an add overflow; a sum that still
    // leaves the type's range is caught by FitOrRaiseAdd.
    if (!std::isfinite(days) || std::abs(days) > 4.0e6) RaiseAddOverflow(type.type);
    return FitOrRaiseAdd(ToMs(value) + std::llround(days * static_cast<double>(kMsPerDay)), type);
}

std::optional<DatePart> DatePartNamed(std::string_view name) {
    for (const PartName& entry : kPartNames) {
        if (EqualsNoCase(name, entry.name)) return entry.part;
    }
    return std::nullopt;
}

std::string_view DatePartName(DatePart part) {
    for (const PartName& entry : kPartNames) {
        if (entry.part == part) return entry.name;  // the full name comes first
    }
    return {};
}

bool IsTimePart(DatePart part) {
    return part == DatePart::Hour || part == DatePart::Minute || part == DatePart::Second ||
           part == DatePart::Millisecond;
}

DateTime DateAdd(DatePart part, std::int64_t amount, const DateTime& value, DateTypeInfo type) {
    // A date has no time of day, so hour, minute, second and millisecond are refused for it before
    // the amount is checked.
    if (type.type == DateType::Date && IsTimePart(part)) {
        RaiseProviderError(kStatementError, "The datepart " + std::string(DatePartName(part)) +
                                                " is not supported by date function dateadd for data type date.");
    }
    // DATEADD takes an int; anything beyond overflows the result anyway.
    if (amount < std::numeric_limits<std::int32_t>::min() || amount > std::numeric_limits<std::int32_t>::max()) {
        RaiseAddOverflow(type.type);
    }
    // Calendar parts become a month count that keeps the day; the rest become a fixed millisecond
    // offset, with weekday and dayofyear adding days like day. With amount inside int32, even
    // weeks stay inside int64 (at most about 1.3e18 ms).
    std::int64_t months = 0;
    std::int64_t ms = 0;
    switch (part) {
        case DatePart::Year: months = amount * 12; break;
        case DatePart::Quarter: months = amount * 3; break;
        case DatePart::Month: months = amount; break;
        case DatePart::DayOfYear:
        case DatePart::Day:
        case DatePart::Weekday: ms = amount * kMsPerDay; break;
        case DatePart::Week: ms = amount * 7 * kMsPerDay; break;
        case DatePart::Hour: ms = amount * kMsPerHour; break;
        case DatePart::Minute: ms = amount * kMsPerMinute; break;
        case DatePart::Second: ms = amount * kMsPerSecond; break;
        case DatePart::Millisecond: ms = amount; break;
    }
    DateTime shifted = value;
    if (months != 0) {
        // Months are counted from year 0 so that carries across years fall out of division:
        // 2024-01 plus 13 months is 24288 + 0 + 13 = 24301, which is year 2025, month 2.
        const std::int64_t index = static_cast<std::int64_t>(value.Year) * 12 + (value.Month - 1) + months;
        // This bound covers 1753-01 to 9999-12 for every type; smalldatetime's narrower range is
        // left to Fit.
        if (index < 1753 * 12 || index >= 10000 * 12) RaiseAddOverflow(type.type);
        shifted.Year = static_cast<int>(index / 12);
        shifted.Month = static_cast<int>(index % 12) + 1;
        const year_month_day_last last{std::chrono::year{shifted.Year} /
                                       std::chrono::month{static_cast<unsigned>(shifted.Month)} / std::chrono::last};
        // The day is clipped to the new month's length: 2024-01-31 plus one month gives
        // 2024-02-29.
        shifted.Day = std::min(shifted.Day, static_cast<int>(static_cast<unsigned>(last.day())));
    }
    return FitOrRaiseAdd(ToMs(shifted) + ms, type);
}

std::int64_t DateDiff(DatePart part, const DateTime& start, const DateTime& end) {
    const std::int64_t a = ToMs(start);
    const std::int64_t b = ToMs(end);
    switch (part) {
        // Calendar parts compare fields only and ignore anything smaller: 2024-12-31 to 2025-01-01
        // counts one year. These counts stay small enough to need no int check.
        case DatePart::Year: return end.Year - start.Year;
        case DatePart::Quarter:
            return (end.Year * 4 + (end.Month - 1) / 3) - (start.Year * 4 + (start.Month - 1) / 3);
        case DatePart::Month: return (end.Year * 12 + end.Month) - (start.Year * 12 + start.Month);
        case DatePart::DayOfYear:
        case DatePart::Day:
        // Floor division counts midnights crossed, not 24-hour spans, before 1970 as well: 23:59
        // to 00:01 the next day is 1. Dayofyear and weekday count days the same way.
        case DatePart::Weekday: return CheckedInt(FloorDiv(b, kMsPerDay) - FloorDiv(a, kMsPerDay));
        case DatePart::Week:
            // Sunday starts a week whatever DATEFIRST says.
            return CheckedInt(FloorDiv(FloorDiv(b, kMsPerDay) + 4, 7) - FloorDiv(FloorDiv(a, kMsPerDay) + 4, 7));
        case DatePart::Hour: return CheckedInt(FloorDiv(b, kMsPerHour) - FloorDiv(a, kMsPerHour));
        case DatePart::Minute: return CheckedInt(FloorDiv(b, kMsPerMinute) - FloorDiv(a, kMsPerMinute));
        case DatePart::Second: return CheckedInt(FloorDiv(b, kMsPerSecond) - FloorDiv(a, kMsPerSecond));
        // The int check refuses milliseconds once the two values are about 24.8 days apart.
        case DatePart::Millisecond: return CheckedInt(b - a);
    }
    return 0;
}

std::int64_t DatePartOf(DatePart part, const DateTime& value) {
    const std::int64_t day = DayNumber(value.Year, value.Month, value.Day);
    const std::int64_t dayOfYear = day - DayNumber(value.Year, 1, 1) + 1;
    switch (part) {
        case DatePart::Year: return value.Year;
        case DatePart::Quarter: return (value.Month - 1) / 3 + 1;
        case DatePart::Month: return value.Month;
        case DatePart::DayOfYear: return dayOfYear;
        case DatePart::Day: return value.Day;
        // Week 1 runs from 1 January to the first Saturday, and each Sunday starts the next week:
        // if 1 January is a Saturday (index 6), 2 January gives (1 + 6) / 7 + 1 = 2.
        case DatePart::Week: return (dayOfYear - 1 + WeekdayIndex(DayNumber(value.Year, 1, 1))) / 7 + 1;
        // Sunday is 1 and Saturday is 7.
        case DatePart::Weekday: return WeekdayIndex(day) + 1;
        case DatePart::Hour: return value.Hour;
        case DatePart::Minute: return value.Minute;
        case DatePart::Second: return value.Second;
        case DatePart::Millisecond: return value.Millisecond;
    }
    return 0;
}

std::optional<std::string> FormatDateStyle(const DateTime& value, int style) {
    switch (style) {
        case 20:
        case 120: return Format("%04d-%02d-%02d %02d:%02d:%02d", value);
        case 21:
        case 121: return CanonicalDateText(value);
        case 23: return value.DateText();
        case 102: return Format("%04d.%02d.%02d", value);
        case 111: return Format("%04d/%02d/%02d", value);
        case 112: return Format("%04d%02d%02d", value);
        case 8:
        case 24:
        case 108: return FormatTime(value);
        case 126:
            // Style 126 writes the milliseconds only when they are not zero.
            return value.Millisecond == 0 ? Format("%04d-%02d-%02dT%02d:%02d:%02d", value)
                                          : Format("%04d-%02d-%02dT%02d:%02d:%02d.%03d", value);
        default: return std::nullopt;
    }
}

bool IsExactDateStyle(int style, DateType type) {
    const bool dateOnly = style == 23 || style == 102 || style == 111 || style == 112;
    if (type == DateType::Date || type == DateType::DateTime2) return dateOnly;
    // For datetime and smalldatetime, any style FormatDateStyle writes counts as exact. The
    // default DateTime only probes whether the style has a case, since the answer depends on the
    // style alone.
    return FormatDateStyle(DateTime{}, style).has_value();
}

bool IsIsoInputStyle(int style) {
    switch (style) {
        case 0:
        case 100:
        case 20:
        case 120:
        case 21:
        case 121:
        case 23:
        case 112:
        case 126: return true;
        default: return false;
    }
}

}  // namespace ovardx::sqlite
