// The ASCII text helpers: the same answers under any locale, and bytes
// outside ASCII left alone.
#include "object_library/Text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <string>

namespace ovardx {
namespace {

void ExpectHelpers() {
    static const struct {
        std::string_view text, lower, upper;
    } cases[] = {
        {"", "", ""},
        {"Provider=MSOLEDBSQL19", "provider=msoledbsql19", "PROVIDER=MSOLEDBSQL19"},
        {"isin ID", "isin id", "ISIN ID"},  // i and I of ASCII, whatever the locale
        {"@[`{", "@[`{", "@[`{"},           // the neighbours of the letter ranges
        {"K\xC3\xB6ln \xC4\xB0stanbul", "k\xC3\xB6ln \xC4\xB0stanbul", "K\xC3\xB6LN \xC4\xB0STANBUL"},  // UTF-8
        {"\xE9t\xE9", "\xE9t\xE9", "\xE9T\xE9"},  // Latin-1 bytes, letters in a Latin-1 locale
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(ToLowerAscii(c.text), c.lower);
        EXPECT_EQ(ToUpperAscii(c.text), c.upper);
        EXPECT_TRUE(EqualsNoCase(c.lower, c.upper));
        EXPECT_TRUE(StartsWithNoCase(c.upper, c.lower));
        EXPECT_FALSE(LessNoCase(c.lower, c.upper) || LessNoCase(c.upper, c.lower));  // one key
        EXPECT_EQ(FindNoCase("<" + std::string(c.upper) + ">", c.lower), c.text.empty() ? 0u : 1u);
    }
    EXPECT_FALSE(EqualsNoCase("\xE9", "\xC9"));  // é and É of Latin-1 are not ASCII letters
    EXPECT_FALSE(EqualsNoCase("ab", "abc"));
    EXPECT_FALSE(StartsWithNoCase("ab", "abc"));
    EXPECT_TRUE(LessNoCase("abc", "ABD"));
    EXPECT_TRUE(LessNoCase("AB", "abc"));
    EXPECT_TRUE(LessNoCase("_", "Z"));  // letters compare as lower case, which sorts after "_"
    EXPECT_EQ(FindNoCase("Data Source=x", "SOURCE="), 5u);
    EXPECT_EQ(FindNoCase("abc", "abd"), std::string_view::npos);
    EXPECT_EQ(FindNoCase("abc", ""), 0u);

    EXPECT_EQ(TrimSpace(" \t\r\n x y\v\f "), "x y");
    EXPECT_EQ(TrimSpace("\xA0x\xA0"), "\xA0x\xA0");  // a Latin-1 no-break space is no white space here
    EXPECT_EQ(TrimSpace(" \t "), "");
    EXPECT_EQ(TrimBlanks("  x\t y  "), "x\t y");
    EXPECT_EQ(TrimBlanks("\tx\t"), "\tx\t");
}

TEST(TextTest, AsciiOnlyInTheClassicLocale) { ExpectHelpers(); }

// Under a Turkish locale the C library upper-cases "i" to a dotted capital
// (or leaves it, when that capital takes more than a byte); under a Latin-1
// locale it takes é for a letter. The helpers answer as in the classic one.
TEST(TextTest, TheProcessLocaleChangesNothing) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    bool tried = false;
    for (const char* name : {"tr_TR.UTF-8", "tr_TR.ISO-8859-9", "tr_TR", "de_DE.ISO-8859-1", "C.UTF-8"}) {
        if (!std::setlocale(LC_ALL, name)) continue;
        tried = true;
        SCOPED_TRACE(name);
        if (std::string_view(name).starts_with("tr_TR")) {
            EXPECT_NE(std::toupper('i'), 'I');
        }
        ExpectHelpers();
    }
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(tried) << "no locale besides the classic one is installed";
}

}  // namespace
}  // namespace ovardx
