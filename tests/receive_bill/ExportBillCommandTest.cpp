// The tool's "export bill" command: options reach clsReceiveBill::Export.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tests/support/DemoDatabaseFixture.h"
#include "tools/ovardx/Subcommand.h"

namespace ovardx::testing {
namespace {

class ExportBillCommandTest : public DemoDatabaseSuite {
protected:
    static int Run(std::vector<std::string> args) {
        CLI::App app;
        CLI::App* exportCommand = app.add_subcommand("export");
        const tool::Subcommand command = tool::AddExportBillCommand(*exportCommand);
        // The fixed prefix goes before the test's own options, so each run names the export bill
        // command and targets the demo database as user 16. The test's options then follow, and
        // can add to or override the prefix.
        args.insert(args.begin(), {"export", "bill", "--db", DatabasePath().string(), "--user", "16"});
        std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
        app.parse(args);
        // The subcommand's exit code is returned, not thrown: 0 means the export succeeded and 1
        // means it failed. Parse errors, by contrast, escape as CLI exceptions.
        return command.run();
    }
};

// Counts every occurrence of "<Record>" in the files directly inside folder, reading each file
// whole. Each search resumes one character past the previous hit, so two files holding 3 and 4
// records give 7.
std::int64_t CountRecords(const std::filesystem::path& folder) {
    std::int64_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        const std::string xml{std::istreambuf_iterator<char>(in), {}};
        for (auto at = xml.find("<Record>"); at != std::string::npos; at = xml.find("<Record>", at + 1)) ++count;
    }
    return count;
}

TEST_F(ExportBillCommandTest, AllPagesOfOnePreGoToFiles) {
    const struct {
        const char* pre;
        std::int64_t bills;
    } cases[] = {{"0", Summary().ExportableReceiveBills}, {"1", Summary().ExportableAdvanceReceipts}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pre);
        // A fresh folder for each case keeps the first case's files from adding to the second
        // case's count.
        TemporaryFolder folder;
        // With --all, every page is written, so a page size of 10 still has to yield the full
        // total from Summary.
        EXPECT_EQ(Run({"--pre", c.pre, "--per-count", "10", "--all", "--out", folder.Path().string()}), 0);
        EXPECT_EQ(CountRecords(folder.Path()), c.bills);
    }
}

TEST_F(ExportBillCommandTest, APageSizeOutsideItsRangeIsAUsageError) {
    // -1 is just below the option's range, and 2147483648 is one past its top. Either may be
    // refused, by the range check or earlier by conversion.
    for (const char* perCount : {"-1", "2147483648"}) {
        try {
            Run({"--per-count", perCount});
            ADD_FAILURE() << perCount << " accepted";
        } catch (const CLI::ValidationError& error) {
            EXPECT_NE(std::string(error.what()).find("not in range 0 to 2147483647"), std::string::npos)
                << error.what();
        } catch (const CLI::ConversionError&) {
            // too large for the option's type: refused before the range check
        }
    }
}

TEST_F(ExportBillCommandTest, FailedExportExitsWithOne) {
    TemporaryFolder folder;
    // A filter naming no real column makes the export itself fail after parsing succeeds, which is
    // what the exit code of 1 checks.
    EXPECT_EQ(Run({"--filter", "no such column", "--all", "--out", folder.Path().string()}), 1);
}

TEST_F(ExportBillCommandTest, AMalformedTimestampIsAUsageErrorNamingIt) {
    // The cases are, in order: injected SQL text, "0x" with no digits, seventeen digits after
    // "0x", and digits without the "0x" prefix. The message must quote the offending value.
    for (const std::string bound : {"1 or 1=1", "0x", "0x00000000000000000", "7d0"}) {
        try {
            Run({"--timestamp", bound});
            ADD_FAILURE() << bound << " accepted";
        } catch (const CLI::ValidationError& error) {
            EXPECT_NE(std::string(error.what()).find("timestamp '" + bound + "': a timestamp is empty or 0x followed"),
                      std::string::npos)
                << error.what();
        }
    }
    // A well-formed bound passes validation and the export runs to completion.
    EXPECT_EQ(Run({"--timestamp", "0x7d0"}), 0);
}

}  // namespace
}  // namespace ovardx::testing
