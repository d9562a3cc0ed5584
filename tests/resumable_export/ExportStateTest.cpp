// The state file of a resumable export (--state): its text, and how a run
// resumes from it or refuses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tests/support/DemoDatabaseFixture.h"
#include "tools/ovardx/ExportProgress.h"
#include "tools/ovardx/ExportState.h"
#include "tools/ovardx/SqlCommand.h"
#include "tools/ovardx/Subcommand.h"

namespace ovardx::testing {
namespace {

// Reads the whole file in binary mode, so carriage returns and every other byte come back
// unchanged and state text can be compared byte for byte.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> PageFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Counts each occurrence of the text <Record> in every file of the folder; resuming the search one
// character past a match counts each match once.
std::size_t CountRecords(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for (const auto& name : PageFiles(folder)) {
        const std::string xml = ReadFile(folder / name);
        for (auto at = xml.find("<Record>"); at != std::string::npos; at = xml.find("<Record>", at + 1)) ++count;
    }
    return count;
}

// The values hold an equals sign, a real newline, a backslash followed by r, an empty value and a
// space. The text StateText writes must keep each of them apart from its key=value lines, or
// ParseState cannot give them back.
TEST(ExportStateText, ValuesOfAnyTextComeBackAsTheyWere) {
    // The fields are, in order, the identity pairs, the timestamp, the next page and whether the
    // export finished.
    const tool::ExportState state{
        {{"kind", "plan"}, {"filter", "TSql=c.FNumber='a=b'\nAND 1=1\\r"}, {"language", ""}, {"out", "/tmp/x y"}},
        "0x00000000000007E0", 12, false};
    const tool::ExportState read = tool::ParseState(tool::StateText(state));
    EXPECT_EQ(read.identity, state.identity);
    EXPECT_EQ(read.timeStamp, state.timeStamp);
    EXPECT_EQ(read.nextPage, 12);
    EXPECT_FALSE(read.finished);
}

TEST(ExportStateText, TextThatIsNoStateIsRefused) {
    const std::string good = "ovardx-export-state=1\nkind=plan\ntime-stamp=0x01\nnext-page=2\nfinished=1\n";
    ASSERT_NO_THROW(tool::ParseState(good));
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "incomplete"},
        {"kind=plan\ntime-stamp=0x01\nnext-page=2\nfinished=1\n", "does not begin"},
        {"ovardx-export-state=2\nkind=plan\ntime-stamp=0x01\nnext-page=2\nfinished=1\n", "does not begin"},
        {"ovardx-export-state=1\nkind=plan\nnext-page=2\nfinished=1\n", "incomplete"},
        {"ovardx-export-state=1\ntime-stamp=0x01\nnext-page=0\nfinished=1\n", "next-page"},
        {"ovardx-export-state=1\ntime-stamp=0x7d0z\nnext-page=2\nfinished=1\n", "its timestamp '0x7d0z': a timestamp"},
        {"ovardx-export-state=1\ntime-stamp=0x\nnext-page=2\nfinished=1\n", "its timestamp '0x'"},
        {"ovardx-export-state=1\ntime-stamp=0x01\nnext-page=2x\nfinished=1\n", "next-page"},
        {"ovardx-export-state=1\ntime-stamp=0x01\nnext-page=2\nfinished=yes\n", "finished"},
        {"ovardx-export-state=1\nkind plan\ntime-stamp=0x01\nnext-page=2\nfinished=1\n", "line 2"},
        {"ovardx-export-state=1\nfilter=a\\qb\ntime-stamp=0x01\nnext-page=2\nfinished=1\n", "escape"},
    };
    // Each case must throw std::runtime_error; a normal return is a failure through ADD_FAILURE,
    // and an exception of another type leaves the loop and fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            tool::ParseState(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

// Equal identities give an empty string. Each differing key reads its K is "stored", this run's
// "current"; a key the stored side lacks reads is not given; several are joined by "; ". An empty
// value is still a value, so filter "" differs from "Number=C001".
TEST(ExportStateText, DifferencesNameEachOption) {
    const tool::ExportIdentity stored{{"kind", "plan"}, {"filter", "Number=C001"}, {"user", "17"}};
    EXPECT_EQ(tool::IdentityDifference(stored, stored), "");
    EXPECT_EQ(tool::IdentityDifference(stored, {{"kind", "plan"}, {"filter", ""}, {"user", "17"}}),
              "its filter is \"Number=C001\", this run's \"\"");
    EXPECT_EQ(tool::IdentityDifference(stored, {{"kind", "bill"}, {"pre", "0"}, {"filter", "Number=C001"},
                                                {"user", "17"}}),
              "its kind is \"plan\", this run's \"bill\"; its pre is not given, this run's \"0\"");
}

// Runs an export command of the tool in this process, standard error caught.
class ResumableExportTest : public DemoDatabaseSuite {
protected:
    // status stays -1 when no export subcommand was parsed, so -1 means nothing ran.
    struct Run {
        int status = -1;
        std::string errors;
    };

    // A fresh CLI::App per call keeps one run's parsed options out of the next. Both export kinds
    // are registered so a test can switch the first argument from plan to bill.
    static Run Export(std::vector<std::string> args) {
        CLI::App app;
        CLI::App* exportCommand = app.add_subcommand("export");
        const std::vector<tool::Subcommand> commands{tool::AddExportPlanCommand(*exportCommand),
                                                     tool::AddExportBillCommand(*exportCommand)};
        args.insert(args.begin(), "export");
        std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
        // Parsing happens before standard error is captured, so a CLI11 error such as
        // RequiresError reaches the test without leaving a capture open.
        app.parse(args);
        ::testing::internal::CaptureStderr();
        Run run;
        // Only the subcommand whose parser matched runs, and its return value becomes the status.
        for (const auto& command : commands)
            if (command.parser->parsed()) run.status = command.run();
        run.errors = ::testing::internal::GetCapturedStderr();
        return run;
    }

    // Tests edit this list by position: 0 is the kind, 2 the database, 4 the user, 6 the page size
    // and 9 the output folder; reordering it breaks them.
    std::vector<std::string> PlanArgs(const std::filesystem::path& out, const std::filesystem::path& state) const {
        return {"plan", "--db", DatabasePath().string(), "--user", "17", "--per-count", "100",
                "--all", "--out", out.string(), "--state", state.string()};
    }

    TemporaryFolder folder_;
};

TEST_F(ResumableExportTest, AFinishedStateGivesOnlyWhatChangedSinceUnderNewNumbers) {
    const auto out = folder_.Path() / "pages", state = folder_.Path() / "plan.state";
    // With --all and 100 records a page, the first run must write at least two pages and a
    // finished state whose next page follows the last one: three pages leave next-page=4.
    ASSERT_EQ(Export(PlanArgs(out, state)).status, 0);
    const std::vector<std::string> first = PageFiles(out);
    ASSERT_GT(first.size(), 1u);
    const std::size_t all = CountRecords(out);
    const tool::ExportState stored = tool::ParseState(ReadFile(state));
    EXPECT_TRUE(stored.finished);
    EXPECT_EQ(stored.nextPage, static_cast<int>(first.size()) + 1);

    // Nothing changed: the run asks once, writes nothing, keeps the bound.
    ASSERT_EQ(Export(PlanArgs(out, state)).status, 0);
    EXPECT_EQ(PageFiles(out), first);
    EXPECT_EQ(tool::ParseState(ReadFile(state)).timeStamp, stored.timeStamp);

    // Two plan headers change: the next run brings their rows, in a page of a new number.
    std::ostringstream ignored;
    std::istringstream none;
    const std::string touch =
        "UPDATE t_rp_contact SET FExplanation = 'changed' WHERE FID IN "
        "(SELECT TOP 2 c.FID FROM t_rp_contact c WHERE c.FRP = 1 AND c.FType IN (3, 13) ORDER BY c.FID)";
    // The statement goes in by address with an empty input stream and a discarded output stream;
    // changing two rows gives the next run changes after the stored timestamp.
    tool::RunSql(DatabasePath().string(), &touch, none, ignored);
    ASSERT_EQ(Export(PlanArgs(out, state)).status, 0);
    const std::vector<std::string> later = PageFiles(out);
    // The changed rows fit in one page of 100, so exactly one file is added.
    ASSERT_EQ(later.size(), first.size() + 1);
    char next[32];
    // With three first pages the expected name is page-0004.xml; %04zu pads the number to four
    // digits.
    std::snprintf(next, sizeof next, "page-%04zu.xml", first.size() + 1);
    EXPECT_EQ(later.back(), next);
    // The old pages stay, so the total rises by the changed rows brought again.
    EXPECT_GT(CountRecords(out), all);
    // Timestamps are compared as text, which orders them by value only while both keep the same
    // width and letter case, as in 0x0000000000000000.
    EXPECT_GT(tool::ParseState(ReadFile(state)).timeStamp, stored.timeStamp);
}

TEST_F(ResumableExportTest, AStateOfOtherOptionsIsRefusedAndKept) {
    const auto out = folder_.Path() / "pages", state = folder_.Path() / "plan.state";
    const std::vector<std::string> base = PlanArgs(out, state);
    ASSERT_EQ(Export(base).status, 0);
    const std::string stored = ReadFile(state);

    // Both parameters are taken by value, so each case appends its extra options to its own copy
    // of base.
    const auto with = [&](std::vector<std::string> extra, std::vector<std::string> args) {
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    auto otherDb = base;
    otherDb[2] = (folder_.Path() / "other.db").string();
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"a filter", with({"--filter", "Number=C001"}, base), "its filter is \"\", this run's \"Number=C001\""},
        {"another database", otherDb, "its db is"},
        {"a language", with({"--language", "eng"}, base), "its language is \"\", this run's \"eng\""},
        {"a start", with({"--timestamp", "0x00000000000007E0"}, base), "its timestamp is \"\""},
        {"another kind", with({"--pre", "0"}, [&] { auto args = base; args[0] = "bill"; return args; }()),
         "its kind is \"plan\", this run's \"bill\""},
    };
    // Each refused run must exit with 2, say the state belongs to another export, give the
    // difference in IdentityDifference's wording, and leave the state file unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Run run = Export(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.errors.find("belongs to another export"), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(ReadFile(state), stored);
    }
    // The page size, the folder and the user are no part of it.
    auto otherPageSize = base;
    // Index 6 is --per-count; a page size of 7 still resumes the stored state.
    otherPageSize[6] = "7";
    EXPECT_EQ(Export(otherPageSize).status, 0);
    auto otherFolderAndUser = base;
    // Index 4 is the user and index 9 the output folder; neither is compared, so the run exits
    // with 0.
    otherFolderAndUser[4] = "16";
    otherFolderAndUser[9] = (folder_.Path() / "elsewhere").string();
    EXPECT_EQ(Export(otherFolderAndUser).status, 0);
}

// States written before the folder and the user left the state still
// resume, and are stored again without them.
TEST_F(ResumableExportTest, AStateThatNamesAFolderAndAUserResumesElsewhere) {
    const auto state = folder_.Path() / "plan.state";
    ASSERT_EQ(Export(PlanArgs(folder_.Path() / "pages", state)).status, 0);
    std::string text = ReadFile(state);
    // The lines go just before the language line, so the state must hold language=; otherwise find
    // gives npos and insert throws std::out_of_range.
    text.insert(text.find("language="), "user=17\nout=/nowhere/pages\n");
    std::ofstream(state, std::ios::binary | std::ios::trunc) << text;

    const Run run = Export(PlanArgs(folder_.Path() / "other", state));
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string stored = ReadFile(state);
    EXPECT_EQ(stored.find("out="), std::string::npos) << stored;
    EXPECT_EQ(stored.find("user="), std::string::npos) << stored;
}

// Off a terminal each page is one plain progress line; the bounds stay the
// last line.
TEST_F(ResumableExportTest, EachPageIsReportedOnAPlainLine) {
    const auto out = folder_.Path() / "pages";
    const Run run = Export(PlanArgs(out, folder_.Path() / "plan.state"));
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> lines;
    // Each getline reads into a newly added element, so the failed read at the end leaves one
    // empty element, which pop_back drops.
    for (std::istringstream in(run.errors); std::getline(in, lines.emplace_back());) {}
    lines.pop_back();
    const std::vector<std::string> pages = PageFiles(out);
    ASSERT_EQ(lines.size(), pages.size() + 1) << run.errors;
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(lines[i].rfind("ovardx: progress: " + pages[i] + ": ", 0), 0u) << lines[i];
    // The last page line carries the totals: every record in every page.
    EXPECT_NE(lines[pages.size() - 1].find(" " + std::to_string(CountRecords(out)) + " records in " +
                                           std::to_string(pages.size()) + " pages"),
              std::string::npos)
        << lines[pages.size() - 1];
    // With --all and a new state the start bound is the zero timestamp, followed by the upper
    // bound.
    EXPECT_EQ(lines.back().rfind("strTimeStamp=0x0000000000000000 strMaxTimeStamp=", 0), 0u) << lines.back();
}

TEST(ExportProgressText, SaysRecordsPagesAndRate) {
    using std::chrono::milliseconds;
    // The rate is records per elapsed second: 1 record in 0.5 s gives 2 records/s and 300 in 2 s
    // gives 150. Zero records give 0 records/s, and a count of 1 takes the singular. At 999
    // microseconds no rate is shown.
    const struct {
        std::size_t records;
        int pages;
        std::chrono::steady_clock::duration elapsed;
        const char* says;
    } cases[] = {
        {1, 1, milliseconds(500), "page-0001.xml: 1 record in 1 page, 2 records/s"},
        {300, 3, milliseconds(2000), "page-0001.xml: 300 records in 3 pages, 150 records/s"},
        {0, 1, milliseconds(10), "page-0001.xml: 0 records in 1 page, 0 records/s"},
        {5, 1, std::chrono::microseconds(999), "page-0001.xml: 5 records in 1 page"},  // too soon for a rate
    };
    for (const auto& c : cases)
        EXPECT_EQ(tool::ProgressText("page-0001.xml", c.records, c.pages, c.elapsed), c.says) << c.says;
    // Counts the Record elements of one document's text: two here.
    EXPECT_EQ(tool::CountRecords("<A><Record><B/></Record><Record></Record></A>"), 2u);
}

TEST_F(ResumableExportTest, AFileThatHoldsNoStateIsRefused) {
    const auto state = folder_.Path() / "plan.state";
    std::ofstream(state) << "timestamp 0x01\n";
    // A file without the header line is refused with status 2 and left as it was.
    const Run run = Export(PlanArgs(folder_.Path() / "pages", state));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("holds no export state: it does not begin with"), std::string::npos) << run.errors;
    EXPECT_EQ(ReadFile(state), "timestamp 0x01\n");
}

TEST_F(ResumableExportTest, StateNeedsAll) {
    // --state without --all makes CLI11 throw RequiresError from parse, before any export runs.
    EXPECT_THROW(Export({"plan", "--db", DatabasePath().string(), "--user", "17", "--state", "x.state"}),
                 CLI::RequiresError);
}

}  // namespace
}  // namespace ovardx::testing
