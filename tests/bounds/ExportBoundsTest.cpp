// A bound with fewer than 16 hex digits is the number it denotes: paging
// from it gives what paging from its padded form gives, for every export
// kind. Before, it was compared byte-wise with 8-byte row versions and
// answered 0 records and the zero bound, a false end of paging.

#include <gtest/gtest.h>

#include <string>

#include "tests/odbc/ExportKinds.h"
#include "tests/support/DemoDatabaseFixture.h"
#include "tests/support/RecordingConnection.h"

namespace ovardx::testing {
namespace {

constexpr const char* kZero = "0x0000000000000000";

int RecordCount(const std::string& xml) {
    int count = 0;
    for (std::size_t at = xml.find("<Record>"); at != std::string::npos; at = xml.find("<Record>", at + 1)) ++count;
    return count;
}

// "0x00000000000007D3" -> "0x7D3"; the zero bound -> "0x0".
std::string Shortened(const std::string& bound) {
    const std::size_t first = bound.find_first_not_of('0', 2);
    return first == std::string::npos ? "0x0" : "0x" + bound.substr(first);
}

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

class ExportBoundsTest : public DemoDatabaseSuite {};

TEST_F(ExportBoundsTest, ShortBoundsPageAsTheirPaddedForm) {
    for (const ExportKind& kind : ExportKinds()) {
        SCOPED_TRACE(kind.name);
        // A bound inside the export: after its first record.
        const Page first = kind.call(AdminProps(), 1, "");
        ASSERT_TRUE(first.answered) << first.error;
        ASSERT_NE(first.timeStamp, kZero) << "the demo database has no " << kind.name;
        const Page padded = kind.call(AdminProps(), 0, first.timeStamp);
        ASSERT_TRUE(padded.answered) << padded.error;

        const struct {
            std::string bound;
            const Page& expected;
        } cases[] = {
            {Shortened(first.timeStamp), padded},
            {LowerCase(Shortened(first.timeStamp)), padded},
            {"0x0", kind.call(AdminProps(), 0, "")},
            {"0x00", kind.call(AdminProps(), 0, kZero)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.bound);
            const Page page = kind.call(AdminProps(), 0, c.bound);
            ASSERT_TRUE(page.answered) << page.error;
            EXPECT_EQ(page.timeStamp, c.expected.timeStamp);
            EXPECT_EQ(RecordCount(page.xml), RecordCount(c.expected.xml));
            EXPECT_TRUE(page.xml == c.expected.xml) << "the documents differ";
            EXPECT_EQ(page.maxTimeStamp, c.expected.maxTimeStamp);
        }
        // The short bound is no false end: what follows the first record
        // comes, and a second page of one follows it.
        EXPECT_EQ(RecordCount(padded.xml), RecordCount(kind.call(AdminProps(), 0, "").xml) - RecordCount(first.xml));
        const Page next = kind.call(AdminProps(), 1, Shortened(first.timeStamp));
        ASSERT_TRUE(next.answered) << next.error;
        if (RecordCount(padded.xml) > 0) {
            EXPECT_GT(next.timeStamp, first.timeStamp);
        }
    }
}

TEST_F(ExportBoundsTest, MalformedBoundsAreRefusedBeforeAnyStatement) {
    const std::string bad[] = {"0x",    "0x00000000000000001", "7d0",         "0X7D0", " 0x7d0",
                               "0x7d0 ", "0x7g0",               "0x00 OR 1=1", "-0x1",  std::string("0x1\0", 4)};
    for (const ExportKind& kind : ExportKinds()) {
        for (const std::string& bound : bad) {
            SCOPED_TRACE(kind.name + " bound '" + bound + "'");
            RecordingScope recording;
            const Page page = kind.call(AdminProps("eng"), 10, bound);
            EXPECT_FALSE(page.answered);
            EXPECT_EQ(page.timeStamp, bound);
            EXPECT_EQ(recording.Statements().size(), 5u);  // the gate's statements only
            EXPECT_TRUE(page.error.starts_with("Error number:5\r\n")) << page.error;
            EXPECT_NE(page.error.find("Invalid timestamp '"), std::string::npos) << page.error;
            EXPECT_NE(page.error.find("a timestamp is empty or 0x followed by 1 to 16 hexadecimal digits"),
                      std::string::npos)
                << page.error;
        }
    }
}

TEST_F(ExportBoundsTest, RefusalNamesTheValueInTheSessionsLanguage) {
    const ExportKind& plan = ExportKinds().front();
    ASSERT_EQ(plan.name, "plan");
    const Page page = plan.call(AdminProps(), 10, "0x7d0z");
    EXPECT_EQ(page.error,
              "错误号:5\r\n错误源:OVArDataExchange.clsArapPlan.Export\r\n"
              "错误描述:无效的时间戳 '0x7d0z': 时间戳应为空, 或为 0x 加 1 到 16 位十六进制数字");
}

}  // namespace
}  // namespace ovardx::testing
