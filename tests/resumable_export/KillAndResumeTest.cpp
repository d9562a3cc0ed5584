// Kills the tool at each step of a resumable paged export (through its
// fault hook) and runs it again: the pages of the killed run and of the
// resumed run together hold every record, only pages the killed run had
// neither recorded in its state nor reported come twice, every page it
// reported is whole on the disk, and no two page files share a name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/concurrency/ToolProcess.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx::testing {
namespace {

using Records = std::map<std::string, int>;  // a record's text, and how often it came

struct Page {
    std::string name;
    Records records;
};

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the page files out of folder, as a consumer that picks them up
// would, in the order of their numbers. Each must be a whole document.
std::vector<Page> TakePages(const std::filesystem::path& folder) {
    std::map<std::string, std::filesystem::path> files;
    if (!std::filesystem::exists(folder)) return {};  // stopped before it made the folder
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".xml") files[entry.path().filename()] = entry.path();
    std::vector<Page> pages;
    for (const auto& [name, path] : files) {
        const std::string xml = ReadFile(path);
        EXPECT_NE(xml.find("</ArApPlan>"), std::string::npos) << name << " is not whole";
        Page page{name, {}};
        for (auto at = xml.find("<Record>"); at != std::string::npos; at = xml.find("<Record>", at + 1))
            ++page.records[xml.substr(at, xml.find("</Record>", at) - at)];
        pages.push_back(std::move(page));
        std::filesystem::remove(path);
    }
    return pages;
}

// The page number in a name "page-0012.xml".
int NumberOf(const std::string& name) { return std::stoi(name.substr(5, 4)); }

// The next page a state file records; 1 when there is none (yet).
int RecordedNextPage(const std::filesystem::path& state) {
    const std::string text = ReadFile(state);
    const auto at = text.find("\nnext-page=");
    return at == std::string::npos ? 1 : std::stoi(text.substr(at + 11));
}

// The page files a run reported on standard error as written.
std::vector<std::string> ReportedPages(const std::string& errors) {
    std::vector<std::string> names;
    const std::string mark = "ovardx: progress: ";
    for (auto at = errors.find(mark); at != std::string::npos; at = errors.find(mark, at + 1))
        names.push_back(errors.substr(at + mark.size(), errors.find(':', at + mark.size()) - at - mark.size()));
    return names;
}

Records AllOf(const std::vector<Page>& pages) {
    Records all;
    for (const Page& page : pages)
        for (const auto& [record, count] : page.records) all[record] += count;
    return all;
}

class KillAndResumeTest : public DemoDatabaseSuite {
protected:
    // Runs the export into out with its state in state; answers the exit
    // status and, for a run the fault hook stopped, the step it stopped after.
    // Pages of 12 records cut the demo database's plan entries into more
    // than one batch of pages, the last one partly filled.
    int RunExport(const std::filesystem::path& out, const std::filesystem::path& state, std::string& stoppedAfter,
                  const std::string& user = "17") {
        const auto log = folder_.Path() / "stderr.txt";
        ToolProcess tool({"export", "plan", "--db", DatabasePath().string(), "--user", user, "--per-count", "12",
                          "--all", "--out", out.string(), "--state", state.string()},
                         "/dev/null", log);
        const int status = tool.Wait();
        const std::string errors = tool.StandardError();
        errors_ = errors;
        // "ovardx: stopping hard after step N: what\n"
        const auto at = errors.find("stopping hard after step ");
        const auto what = errors.find(": ", at == std::string::npos ? errors.size() : at);
        stoppedAfter = what == std::string::npos ? "" : errors.substr(what + 2, errors.find('\n', what) - what - 2);
        return status;
    }

    TemporaryFolder folder_;
    std::string errors_;  // the last run's standard error
};

constexpr int kPagesPerBatch = 16;

TEST_F(KillAndResumeTest, AKillAtAnyStepRepeatsOnlyUnrecordedPagesAndSkipsNone) {
    std::string stoppedAfter;
    ASSERT_EQ(RunExport(folder_.Path() / "reference", folder_.Path() / "reference.state", stoppedAfter), 0);
    const std::vector<Page> reference = TakePages(folder_.Path() / "reference");
    ASSERT_GT(reference.size(), static_cast<std::size_t>(kPagesPerBatch));
    ASSERT_NE(reference.size() % kPagesPerBatch, 0u);
    const Records expected = AllOf(reference);

    int step = 1;
    for (;; ++step) {
        SCOPED_TRACE("stopped after step " + std::to_string(step));
        const auto out = folder_.Path() / ("run-" + std::to_string(step));
        const auto state = folder_.Path() / ("run-" + std::to_string(step) + ".state");
        ::setenv("OVARDX_FAULT_AFTER_STEP", std::to_string(step).c_str(), 1);
        const int killed = RunExport(out, state, stoppedAfter);
        ::unsetenv("OVARDX_FAULT_AFTER_STEP");
        if (killed == 0) break;  // the run has fewer steps: every one was tried
        ASSERT_EQ(killed, 128 + 9);
        const std::vector<std::string> reported = ReportedPages(errors_);
        const int recordedNext = RecordedNextPage(state);
        const std::vector<Page> before = TakePages(out);
        // A page is reported and recorded only once it is whole on the disk.
        for (const std::string& name : reported) {
            EXPECT_LT(NumberOf(name), recordedNext) << name << " reported, not recorded";
            EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const Page& page) { return page.name == name; }))
                << name << " reported, not on the disk";
        }
        std::string none;
        ASSERT_EQ(RunExport(out, state, none), 0);
        const std::vector<Page> after = TakePages(out);

        // Every record came, and nothing else.
        const Records delivered = [&] {
            Records all = AllOf(before);
            for (const auto& [record, count] : AllOf(after)) all[record] += count;
            return all;
        }();
        for (const auto& [record, count] : expected) EXPECT_GE(delivered.count(record) ? delivered.at(record) : 0, count);
        for (const auto& [record, count] : delivered) EXPECT_TRUE(expected.count(record)) << "unknown record";

        // What came twice is in the killed run's pages after its recorded
        // bound (at most one batch), and names are never reused.
        std::vector<Page> unrecorded;
        for (const Page& page : before)
            if (NumberOf(page.name) >= recordedNext) unrecorded.push_back(page);
        EXPECT_LE(unrecorded.size(), static_cast<std::size_t>(kPagesPerBatch));
        std::size_t twice = 0;
        for (const auto& [record, count] : AllOf(after))
            if (AllOf(before).count(record)) {
                ++twice;
                EXPECT_TRUE(AllOf(unrecorded).count(record)) << "repeated from a recorded page";
            }
        for (const Page& page : after)
            for (const Page& earlier : before) EXPECT_NE(page.name, earlier.name);
        for (const auto& entry : std::filesystem::directory_iterator(out))
            ADD_FAILURE() << "left behind: " << entry.path().filename();

        std::cout << "step " << step << " (" << stoppedAfter << "): killed run " << before.size()
                  << " pages, resumed run " << after.size() << " pages"
                  << (after.empty() ? "" : " from " + after.front().name) << ", " << twice
                  << " records twice\n";
    }
    // The state's start; each page exported and written; each batch synced,
    // its pages renamed, its folder synced and the state's three; the last
    // (empty) page asked, the state's end.
    const int batches = static_cast<int>((reference.size() + kPagesPerBatch - 1) / kPagesPerBatch);
    EXPECT_EQ(step - 1, static_cast<int>(3 + reference.size() * 3 + batches * 5 + 1 + 3));
}

// The state is about the database's changes, not about where the pages go:
// a run stopped once its first batch of pages and the bound after it are
// stored, resumed into another folder (by another user), brings each
// record once.
TEST_F(KillAndResumeTest, AResumeIntoAnotherFolderDeliversEachRecordOnce) {
    std::string stoppedAfter;
    ASSERT_EQ(RunExport(folder_.Path() / "reference", folder_.Path() / "reference.state", stoppedAfter), 0);
    const Records expected = AllOf(TakePages(folder_.Path() / "reference"));

    const auto a = folder_.Path() / "a", b = folder_.Path() / "b", state = folder_.Path() / "moved.state";
    // The state's start (3 steps), each page of the first batch exported
    // and written, the batch synced, its pages renamed, its folder synced,
    // the state's three.
    const int stop = 3 + 2 * kPagesPerBatch + 1 + kPagesPerBatch + 1 + 3;
    ::setenv("OVARDX_FAULT_AFTER_STEP", std::to_string(stop).c_str(), 1);
    const int killed = RunExport(a, state, stoppedAfter);
    ::unsetenv("OVARDX_FAULT_AFTER_STEP");
    ASSERT_EQ(killed, 128 + 9);
    ASSERT_EQ(stoppedAfter, "state after page-0016.xml folder synced");
    std::string none;
    ASSERT_EQ(RunExport(b, state, none, "16"), 0) << ReadFile(folder_.Path() / "stderr.txt");

    const std::vector<Page> inA = TakePages(a), inB = TakePages(b);
    ASSERT_EQ(inA.size(), static_cast<std::size_t>(kPagesPerBatch));
    ASSERT_FALSE(inB.empty());
    EXPECT_EQ(inB.front().name, "page-0033.xml");  // the stopped run keeps the numbers of a batch it may have used
    Records delivered = AllOf(inA);
    for (const auto& [record, count] : AllOf(inB)) delivered[record] += count;
    EXPECT_EQ(delivered, expected);
}

// A run killed inside its second batch, after some of the batch's pages took
// their names: it reported only the first batch, its state records only
// that, and a resume into the same folder drops the unfinished files and
// delivers every record, the renamed pages of the batch coming twice.
TEST_F(KillAndResumeTest, AKillInsideABatchReportsAndRecordsOnlyTheBatchesBefore) {
    std::string stoppedAfter;
    ASSERT_EQ(RunExport(folder_.Path() / "reference", folder_.Path() / "reference.state", stoppedAfter), 0);
    const std::vector<Page> reference = TakePages(folder_.Path() / "reference");
    const Records expected = AllOf(reference);
    ASSERT_GT(reference.size(), 20u);
    ASSERT_LT(reference.size(), 32u);

    const auto out = folder_.Path() / "out", state = folder_.Path() / "inside.state";
    // The first batch (56 steps), the second batch's pages exported and
    // written, the last (empty) page asked, the batch's sync, four renames.
    const int stop = 56 + 2 * static_cast<int>(reference.size() - kPagesPerBatch) + 1 + 1 + 4;
    ::setenv("OVARDX_FAULT_AFTER_STEP", std::to_string(stop).c_str(), 1);
    const int killed = RunExport(out, state, stoppedAfter);
    ::unsetenv("OVARDX_FAULT_AFTER_STEP");
    ASSERT_EQ(killed, 128 + 9);
    ASSERT_EQ(stoppedAfter, "page-0020.xml renamed");
    const std::vector<std::string> reported = ReportedPages(errors_);
    ASSERT_EQ(reported.size(), static_cast<std::size_t>(kPagesPerBatch));
    EXPECT_EQ(reported.back(), "page-0016.xml");
    EXPECT_EQ(RecordedNextPage(state), kPagesPerBatch + 1);
    EXPECT_TRUE(std::filesystem::exists(out / "page-0020.xml"));
    EXPECT_TRUE(std::filesystem::exists(out / "page-0021.xml.partial"));

    std::string none;
    ASSERT_EQ(RunExport(out, state, none), 0) << errors_;
    const std::vector<Page> pages = TakePages(out);
    for (const auto& entry : std::filesystem::directory_iterator(out))
        ADD_FAILURE() << "left behind: " << entry.path().filename();
    Records renamed;  // the records of the killed batch's pages that took their names
    std::vector<std::string> names;
    for (const Page& page : pages) {
        names.push_back(page.name);
        if (NumberOf(page.name) > kPagesPerBatch && NumberOf(page.name) <= 20)
            for (const auto& [record, count] : page.records) renamed[record] += count;
    }
    ASSERT_GT(names.size(), 20u);
    EXPECT_EQ(names[19], "page-0020.xml");
    EXPECT_EQ(names[20], "page-0033.xml");  // the resumed run leaves the killed batch's numbers out
    const Records all = AllOf(pages);
    for (const auto& [record, count] : expected)
        EXPECT_EQ(all.count(record) ? all.at(record) : 0, count + (renamed.count(record) ? 1 : 0)) << record;
    for (const auto& [record, count] : all) EXPECT_TRUE(expected.count(record)) << "unknown record";
}

}  // namespace
}  // namespace ovardx::testing
