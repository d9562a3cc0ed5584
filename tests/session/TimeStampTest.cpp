#include "session/TimeStamp.h"

#include <gtest/gtest.h>

#include <optional>

#include "ovardx/ValueDictionary.h"

namespace ovardx {
namespace {

TEST(TimeStampTest, RowVersionsBecomeUpperCaseHexText) {
    const struct {
        const char* what;
        Variant value;
        std::string text;
    } cases[] = {
        {"row version", Variant(Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xAB, 0x0F}), "0x000000000001AB0F"},
        {"single bytes", Variant(Bytes{0x05, 0xFF}), "0x05FF"},
        {"empty array", Variant(Bytes{}), "0x"},
        {"null", Variant::Null(), kZeroTimeStamp},
        {"empty", Variant(), kZeroTimeStamp},
        {"text", Variant("0x0000000000000001"), kZeroTimeStamp},
        {"number", Variant(12), kZeroTimeStamp},
        {"record", Variant(NewRecord()), kZeroTimeStamp},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeStampToHex(c.value), c.text) << c.what;
}

// A bound is the number its digits denote, as the 8-byte row version's
// 16-digit literal; a 16-digit bound stays as written.
TEST(TimeStampTest, BoundsReadAsRowVersions) {
    const struct {
        std::string text;
        std::optional<std::string> bound;
    } cases[] = {
        {"", kZeroTimeStamp},
        {"0x0", kZeroTimeStamp},
        {"0x7d0", "0x00000000000007d0"},
        {"0x7D0", "0x00000000000007D0"},
        {"0xabcdef", "0x0000000000abcdef"},
        {"0x000000000001AB0F", "0x000000000001AB0F"},
        {"0xffffffffffffffff", "0xffffffffffffffff"},
        {"0x", std::nullopt},
        {"0x00000000000000000", std::nullopt},  // 17 digits
        {"0X00", std::nullopt},
        {"00", std::nullopt},
        {"7d0", std::nullopt},
        {" 0x00", std::nullopt},
        {"0x00 ", std::nullopt},
        {"0x00;DROP TABLE t_User", std::nullopt},
        {"0x00' OR '1'='1", std::nullopt},
        {"0xG0", std::nullopt},
        {"0x-1", std::nullopt},
        {std::string("0x00\0", 5), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseTimeStamp(c.text), c.bound) << "text '" << c.text << "'";
}

TEST(TimeStampTest, RefusalsQuoteTheBoundPrintably) {
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"0x7d0z", "'0x7d0z'"},
        {"", "''"},
        {"0x\n\x01\xC3\xA9", "'0x????" "'"},  // split: ??' would read as a trigraph
        {std::string(50, 'f'), "'" + std::string(40, 'f') + "...'"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedBound(c.text), c.quoted);
}

}  // namespace
}  // namespace ovardx
