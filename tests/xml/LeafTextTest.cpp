#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <vector>

#include "ovardx/Error.h"
#include "ovardx/ValueDictionary.h"
#include "xml/LeafText.h"

namespace ovardx::xml {
namespace {

TEST(LeafTextTest, FormatsEachKindOfValue) {
    static const struct {
        Variant value;
        LeafType type;
        const char* expected;
    } cases[] = {
        {Variant(), LeafType::Text, ""},
        {Variant(""), LeafType::Text, ""},
        {Variant(" a & b "), LeafType::Text, " a & b "},
        {Variant(true), LeafType::Text, "true"},
        {Variant(false), LeafType::Text, "false"},
        {Variant(-42), LeafType::Text, "-42"},
        {Variant(9223372036854775807LL), LeafType::Text, "9223372036854775807"},
        // Doubles: shortest text that reads back the same, never an exponent.
        {Variant(100.0), LeafType::Text, "100"},
        {Variant(0.1), LeafType::Text, "0.1"},
        {Variant(0.1 + 0.2), LeafType::Text, "0.30000000000000004"},
        {Variant(1e21), LeafType::Text, "1000000000000000000000"},
        {Variant(1e-7), LeafType::Text, "0.0000001"},
        {Variant(-2.5), LeafType::Text, "-2.5"},
        {Variant(123456.789), LeafType::Text, "123456.789"},
        // Dates: xs:date only where the schema says date and there is no time.
        {Variant(DateTime{2024, 3, 5}), LeafType::Date, "2024-03-05"},
        {Variant(DateTime{2024, 3, 5}), LeafType::DateTime, "2024-03-05T00:00:00"},
        {Variant(DateTime{2024, 3, 5}), LeafType::Text, "2024-03-05T00:00:00"},
        {Variant(DateTime{2024, 3, 5, 9, 30, 0, 250}), LeafType::DateTime, "2024-03-05T09:30:00.250"},
        {Variant(DateTime{2024, 3, 5, 9, 30}), LeafType::Date, "2024-03-05T09:30:00"},  // keeps the time
        {Variant(Bytes{0x00, 0x0a, 0xff, 0x1f}), LeafType::HexBinary, "000AFF1F"},
        {Variant(Bytes{}), LeafType::HexBinary, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LeafText(c.value, c.type), c.expected) << Describe(c.value);
}

TEST(LeafTextTest, DoublesReadBackExactly) {
    for (double value : {1.0 / 3, 2.0 / 3 * 1e10, 0.000000003333333333333333, -0.0, 6.02214076e23, 999999999999999999.0}) {
        std::string text = DecimalText(value);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        double back = 1;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, value) << text;
        EXPECT_EQ(std::signbit(back), std::signbit(value)) << text;
    }
}

// Whole numbers take a faster way to the same text: shortest round-trip
// fixed notation, as every other double.
TEST(LeafTextTest, WholeNumbersAreWrittenAsTheirShortestFixedText) {
    constexpr double kTwoTo53 = 9007199254740992.0;
    for (const double value : {0.0, -0.0, 1.0, -1.0, 100.0, 1e15, -1e15, kTwoTo53 - 1, -(kTwoTo53 - 1), kTwoTo53,
                               kTwoTo53 + 2, 4503599627370497.0, 123456789012.0, 1e20}) {
        char buffer[64];
        const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
        EXPECT_EQ(DecimalText(value), std::string(buffer, static_cast<std::size_t>(end - buffer))) << value;
    }
}

// Values with few digits after the point take a faster way to the same
// text: amounts in cents, rates, and their neighbours that need every digit.
TEST(LeafTextTest, ShortDecimalsAreWrittenAsTheirShortestFixedText) {
    std::vector<double> values = {0.1, -0.1, 0.5, 1.25, 2.675, 0.0001, -0.0001, 0.00015, 1234.5678, 1e-5,
                                  123456789.12, 450359962737.0496, 450359962737.0497, 45035996273.70495,
                                  0.1 + 0.2, 1.0 / 3, 99999999.9999, -17.05};
    std::mt19937_64 random(20261213);
    std::uniform_int_distribution<std::int64_t> cents(-100000000000, 100000000000);
    std::uniform_int_distribution<std::int64_t> wide(-4503599627370495, 4503599627370495);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(static_cast<double>(cents(random)) / 100);
        values.push_back(static_cast<double>(wide(random)) / 10000);
        values.push_back(static_cast<double>(cents(random)) / 7);
    }
    for (const double value : values) {
        char buffer[1100];
        const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
        ASSERT_EQ(DecimalText(value), std::string(buffer, static_cast<std::size_t>(end - buffer))) << value;
    }
}

// An xs:decimal validator takes at most 24 digits; a double that needs more
// is rounded to 24 (only fractions far below any amount's precision go).
TEST(LeafTextTest, DoublesThatNeedMoreThanTwentyFourDigitsAreRounded) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {1.0 / 3e8, "0.000000003333333333333333"},
        {-1.0 / 3e8, "-0.000000003333333333333333"},
        {5e-324, "0"},
        {1e-30, "0"},
        {123456789.123456789, "123456789.12345679"},  // fits: unchanged
        {1e28, "9999999999999999583119736832"},        // no 24-digit text exists
    };
    for (const auto& c : cases) EXPECT_EQ(DecimalText(c.value), c.expected) << c.value;
}

TEST(LeafTextTest, TextXmlCannotCarryIsReplaced) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"plain \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80", "plain \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"},
        {"\t\n\r", "\t\n\r"},
        {std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},
        {"\x01\x1F", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"caf\xE9", "caf\xEF\xBF\xBD"},                          // Latin-1
        {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // cut short
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // overlong
        {"\xEF\xBF\xBF", "\xEF\xBF\xBD"},                      // U+FFFF
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(XmlSafeText(c.text), c.expected) << c.text;
    EXPECT_EQ(LeafText(Variant("bell\x07"), LeafType::Text), "bell\xEF\xBF\xBD");
}

// A text beyond what a default reader takes in one node is cut at a
// character's start and marked with U+FFFD, within the limit.
TEST(LeafTextTest, TextBeyondTheReadersLimitIsCutAndMarked) {
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string han = "\xE4\xB8\xAD";  // 3 bytes
    const std::size_t limit = kMaxTextBytes;
    const struct {
        const char* what;
        std::string text;
        std::string expectedEnd;
        std::size_t expectedSize;
    } cases[] = {
        {"at the limit", std::string(limit, 'a'), "aaa", limit},
        {"one byte over", std::string(limit + 1, 'a'), "a" + replacement, limit},
        // The cut falls inside the last character that would fit: it goes whole.
        {"a character across the cut", std::string(limit - 4, 'a') + han + "bb", "a" + replacement, limit - 1},
        {"replacements that make it too long", std::string(limit - 1, 'a') + "\x01", "a" + replacement, limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string safe = XmlSafeText(c.text);
        EXPECT_EQ(safe.size(), c.expectedSize);
        EXPECT_TRUE(safe.ends_with(c.expectedEnd));
    }
}

TEST(LeafTextTest, NullRecordsAndListsAreNoLeaves) {
    EXPECT_THROW(LeafText(Variant::Null(), LeafType::Text), Error);
    EXPECT_THROW(LeafText(Variant(NewRecord()), LeafType::Text), Error);
    EXPECT_THROW(LeafText(Variant(NewList()), LeafType::Text), Error);
}

}  // namespace
}  // namespace ovardx::xml
