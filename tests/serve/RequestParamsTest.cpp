// The service's reading of the timestamp parameter is the library's.
#include "tools/ovardx/serve/RequestParams.h"

#include <gtest/gtest.h>

#include <string>

namespace ovardx::serve {
namespace {

// Runs one value through the parser, with timestamp as the only parameter it knows.
std::string TimeStampOf(const std::string& value) {
    return TimeStampParam(RequestParams({{"timestamp", value}}, {"timestamp"}));
}

TEST(TimeStampParamTest, BoundsOfOneToSixteenDigitsPassAsGiven) {
    EXPECT_EQ(TimeStampParam(RequestParams({}, {"timestamp"})), "");
    // Empty, one digit, either case of digits, sixteen digits with leading zeros and the
    // sixteen-digit maximum all come back unchanged.
    for (const std::string bound : {"", "0x0", "0x7d0", "0x7D0", "0x00000000000007D0", "0xFFFFFFFFFFFFFFFF"})
        EXPECT_EQ(TimeStampOf(bound), bound);
}

TEST(TimeStampParamTest, AnythingElseIsABadRequestNamingTheValue) {
    // No digits, seventeen digits, no prefix, a capital X, surrounding spaces or a non-hex
    // character each raise BadRequest quoting the value.
    for (const std::string bound : {"0x", "0x00000000000000000", "7d0", "0X7D0", " 0x7d0", "0x7d0 ", "0xg", "0x1 OR 1=1"}) {
        try {
            TimeStampOf(bound);
            ADD_FAILURE() << "'" << bound << "' accepted";
        } catch (const BadRequest& refusal) {
            EXPECT_EQ(std::string(refusal.what()),
                      "timestamp must be empty or 0x with 1 to 16 hexadecimal digits, not '" + bound + "'");
        }
    }
}

}  // namespace
}  // namespace ovardx::serve
