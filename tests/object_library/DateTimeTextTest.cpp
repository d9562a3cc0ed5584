/*
 * Checks DateTime's date, plain text and XML text forms, first against a fixed table of expected
 * strings and then against a reference built with snprintf. The second test takes each of the
 * seven listed fields in turn through member pointers, sets it to values around its padding width
 * and compares all three forms with the reference. Show only labels failures.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ovardx/DateTime.h"

namespace ovardx {
namespace {

// Writes each field unpadded with to_string, so a failure shows the raw values even where the
// forms under test pad, cut or leave out parts.
std::string Show(const DateTime& d) {
    return std::to_string(d.Year) + "/" + std::to_string(d.Month) + "/" + std::to_string(d.Day) + " " +
           std::to_string(d.Hour) + ":" + std::to_string(d.Minute) + ":" + std::to_string(d.Second) + "." +
           std::to_string(d.Millisecond);
}

TEST(DateTimeTextTest, WritesEachForm) {
    // The plain text drops the time when it is all zero, while the XML form always has one; a
    // nonzero millisecond adds a three-digit fraction, so 1 becomes ".001".
    static const struct {
        DateTime value;
        const char* date;
        const char* text;
        const char* xml;
    } cases[] = {
        {{2024, 3, 5}, "2024-03-05", "2024-03-05", "2024-03-05T00:00:00"},
        {{2024, 3, 5, 9, 30}, "2024-03-05", "2024-03-05 09:30:00", "2024-03-05T09:30:00"},
        {{2024, 12, 31, 23, 59, 59, 1}, "2024-12-31", "2024-12-31 23:59:59.001", "2024-12-31T23:59:59.001"},
        {{2024, 1, 1, 0, 0, 0, 250}, "2024-01-01", "2024-01-01 00:00:00.250", "2024-01-01T00:00:00.250"},
        {{1, 1, 1}, "0001-01-01", "0001-01-01", "0001-01-01T00:00:00"},
        {{0, 1, 1}, "0000-01-01", "0000-01-01", "0000-01-01T00:00:00"},
        {{9999, 12, 31, 23, 59, 59, 999}, "9999-12-31", "9999-12-31 23:59:59.999", "9999-12-31T23:59:59.999"},
        // Fields beyond their padding are written in full, as printf does.
        {{10000, 1, 2}, "10000-01-02", "10000-01-02", "10000-01-02T00:00:00"},
        {{-1, 1, 2}, "-001-01-02", "-001-01-02", "-001-01-02T00:00:00"},
        {{2024, 3, 5, 0, 0, 0, 1000}, "2024-03-05", "2024-03-05 00:00:00.1000", "2024-03-05T00:00:00.1000"},
        {{2024, 3, 5, 100, 0, 0}, "2024-03-05", "2024-03-05 100:00:00", "2024-03-05T100:00:00"},
        // A date text is cut at 15 characters, as it always was.
        {{1234567890, 10, 10}, "1234567890-10-1", "1234567890-10-1", "1234567890-10-1T00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.DateText(), c.date) << Show(c.value);
        EXPECT_EQ(c.value.ToText(), c.text) << Show(c.value);
        EXPECT_EQ(c.value.ToXmlText(), c.xml) << Show(c.value);
    }
}

// The printf forms the texts have always had, for every field at and
// around the edges of its padding.
TEST(DateTimeTextTest, MatchesThePrintfFormsAtTheEdgesOfEachField) {
    // The 16-byte date buffer holds at most 15 characters, and the 32-byte text buffer holds at
    // most 31. The fraction is added only for a nonzero millisecond, so 250 gives ".250" and 0
    // gives none.
    const auto printed = [](const DateTime& d, char separator) {
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
        char text[32];
        if (d.Millisecond == 0)
            std::snprintf(text, sizeof text, "%s%c%02d:%02d:%02d", date, separator, d.Hour, d.Minute, d.Second);
        else
            std::snprintf(text, sizeof text, "%s%c%02d:%02d:%02d.%03d", date, separator, d.Hour, d.Minute, d.Second,
                          d.Millisecond);
        return std::pair<std::string, std::string>(date, text);
    };
    // Values on both sides of each width (9/10 for two digits, 999/1000 for three, 9999/10000 for
    // four), negatives and the largest int.
    const int edges[] = {-100000, -10, -1, 0, 1, 9, 10, 59, 99, 100, 999, 1000, 9999, 10000, 2147483647};
    int DateTime::*const fields[] = {&DateTime::Year,   &DateTime::Month,  &DateTime::Day,        &DateTime::Hour,
                                     &DateTime::Minute, &DateTime::Second, &DateTime::Millisecond};
    for (int DateTime::*field : fields) {
        for (const int edge : edges) {
            // Every pass starts again from this value, so only the field under test differs. Its
            // nonzero millisecond keeps a fraction in the text unless that field is Millisecond
            // and the edge is 0.
            DateTime value{2024, 3, 5, 9, 30, 15, 250};
            value.*field = edge;
            const auto [date, xml] = printed(value, 'T');
            EXPECT_EQ(value.DateText(), date) << Show(value);
            EXPECT_EQ(value.ToXmlText(), xml) << Show(value);
            // The plain form holds a space-separated time only when HasTime is true; otherwise it
            // equals the date text.
            EXPECT_EQ(value.ToText(), value.HasTime() ? printed(value, ' ').second : date) << Show(value);
        }
    }
}

}  // namespace
}  // namespace ovardx
