// Page files made durable in batches: none is under its name before the
// batch is committed, every one is after, and a batch that fails or is
// dropped leaves no temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/DemoDatabaseFixture.h"
#include "tools/ovardx/PageOutput.h"

namespace ovardx::testing {
namespace {

using tool::PageBatch;

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PageBatchTest, PagesTakeTheirNamesOnlyAtTheCommitInTheOrderOfTheSteps) {
    const TemporaryFolder folder;
    std::vector<std::string> steps;
    PageBatch batch(folder.Path(), [&](std::string_view step) { steps.emplace_back(step); });
    ASSERT_EQ(batch.Add("page-0001.xml", "<a/>"), "");
    ASSERT_EQ(batch.Add("page-0002.xml", "<b/>"), "");
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"page-0001.xml.partial", "page-0002.xml.partial"}));
    EXPECT_EQ(batch.PendingBytes(), 8u);

    ASSERT_EQ(batch.Commit(), "");
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"page-0001.xml", "page-0002.xml"}));
    EXPECT_EQ(ReadFile(folder.Path() / "page-0001.xml"), "<a/>");
    EXPECT_EQ(ReadFile(folder.Path() / "page-0002.xml"), "<b/>");
    EXPECT_TRUE(batch.Pending().empty());
    EXPECT_EQ(steps, (std::vector<std::string>{"page-0001.xml written", "page-0002.xml written", "synced",
                                               "page-0001.xml renamed", "page-0002.xml renamed", "folder synced"}));
    // An empty batch commits nothing and says so by no step.
    steps.clear();
    EXPECT_EQ(batch.Commit(), "");
    EXPECT_TRUE(steps.empty());
}

TEST(PageBatchTest, ABatchDroppedOrFailedLeavesNoTemporaryFile) {
    const TemporaryFolder folder;
    {
        PageBatch dropped(folder.Path());
        ASSERT_EQ(dropped.Add("page-0001.xml", "<a/>"), "");
    }
    EXPECT_TRUE(Names(folder.Path()).empty());

    // The second page's name is taken by a folder with something in it: its
    // rename fails, the first page keeps its name, no temporary file stays.
    std::filesystem::create_directories(folder.Path() / "page-0002.xml" / "inside");
    PageBatch batch(folder.Path());
    ASSERT_EQ(batch.Add("page-0001.xml", "<a/>"), "");
    ASSERT_EQ(batch.Add("page-0002.xml", "<b/>"), "");
    const std::string problem = batch.Commit();
    EXPECT_EQ(problem.rfind("cannot rename " + (folder.Path() / "page-0002.xml.partial").string(), 0), 0u) << problem;
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"page-0001.xml", "page-0002.xml"}));
    EXPECT_TRUE(batch.Pending().empty());

    const std::string missing = PageBatch(folder.Path() / "missing").Add("page-0001.xml", "<a/>");
    EXPECT_EQ(missing.rfind("cannot open the folder " + (folder.Path() / "missing").string(), 0), 0u) << missing;
}

}  // namespace
}  // namespace ovardx::testing
