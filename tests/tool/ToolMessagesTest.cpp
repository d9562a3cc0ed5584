// What the tool says when it cannot do what it was asked: each case run as
// a process of its own, with its exit status, standard output and the
// message on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/concurrency/ToolProcess.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx::testing {
namespace {

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ToolMessagesTest : public DemoDatabaseSuite {
protected:
    std::filesystem::path File(const std::string& name) const { return folder_.Path() / name; }

    TemporaryFolder folder_;
};

TEST_F(ToolMessagesTest, RefusalsSayWhatIsWrong) {
    const std::string db = DatabasePath().string();
    std::filesystem::create_directory(File("folder"));
    // A contract document cut in the middle of its second record.
    {
        ToolProcess exported({"export", "contract", "--db", db, "--user", "16", "--per-count", "3"}, File("whole.xml"),
                             File("export.err"));
        ASSERT_EQ(exported.Wait(), 0) << exported.StandardError();
        const std::string whole = ReadFile(File("whole.xml"));
        const auto second = whole.find("<Record>", whole.find("<Record>") + 1);
        ASSERT_NE(second, std::string::npos);
        std::ofstream(File("cut.xml"), std::ios::binary) << whole.substr(0, second + 40);
    }
    const std::vector<std::string> importInto{"import", "contracts", "--db", db, "--user", "16"};
    const auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {"unknown subcommand", {"frob"}, 2,
         "ovardx: unknown subcommand 'frob'; the known ones are export, import, demo-db, sql, serve\n"},
        {"unknown export", {"export", "frob"}, 2,
         "ovardx: unknown subcommand 'frob' of 'ovardx export'; the known ones are plan, bill, deletions, contract\n"},
        {"missing subcommand", {"import"}, 2,
         "ovardx: 'ovardx import' needs a subcommand, one of deletions, contracts\n"},
        {"missing file", with(importInto, {File("missing.xml").string()}), 2,
         "ovardx: cannot read " + File("missing.xml").string() + ": No such file or directory\n"},
        {"folder as document", with(importInto, {File("folder").string()}), 2,
         "ovardx: cannot read " + File("folder").string() + ": Is a directory\n"},
        {"folder as state",
         {"export", "plan", "--db", db, "--user", "17", "--all", "--out", File("pages").string(), "--state",
          File("folder").string()},
         2, "ovardx: cannot read the state file " + File("folder").string() + ": Is a directory\n"},
        {"cut document", with(importInto, {File("cut.xml").string()}), 1,
         "the document ends too early, before the end tag of its root element 'Contract'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolProcess tool(c.args, File("out.txt"), File("err.txt"));
        EXPECT_EQ(tool.Wait(), c.status);
        const std::string errors = tool.StandardError();
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        // A refusal leaves nothing a script would read as a result.
        EXPECT_EQ(ReadFile(File("out.txt")), "");
    }
}

// Each command's help ends with an example of that command, and with a
// line end (man pages are made from it).
TEST_F(ToolMessagesTest, HelpShowsTheCommandsOwnExample) {
    const struct {
        std::vector<std::string> args;
        std::string example;
    } cases[] = {
        {{"--help"}, "  ovardx demo-db demo.db && ovardx export plan --db demo.db --user 17\n"},
        {{"serve", "--help"}, "  ovardx serve --new-key\n"},
        {{"export", "--help"}, "  ovardx export contract --db demo.db --user 17 --all --out contracts\n"},
        {{"export", "plan", "--help"}, "      --all --out plan-pages --state plan.state\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        ToolProcess tool(c.args, File("out.txt"), File("err.txt"));
        EXPECT_EQ(tool.Wait(), 0);
        const std::string help = ReadFile(File("out.txt"));
        EXPECT_NE(help.find(c.example), std::string::npos) << help;
        EXPECT_TRUE(help.ends_with("\n"));
        if (c.args.front() == "serve") {
            EXPECT_EQ(help.find("ovardx export plan"), std::string::npos) << help;
        }
    }
}

// ovardx serve runs in a program of its own; its help still reads as the
// tool's: its first line is what the tool's list says of serve, and its
// usage names the tool.
TEST_F(ToolMessagesTest, TheServiceHelpReadsAsTheTools) {
    ToolProcess list({"--help"}, File("list.txt"), File("err.txt"));
    ASSERT_EQ(list.Wait(), 0);
    ToolProcess serve({"serve", "--help"}, File("serve.txt"), File("err.txt"));
    ASSERT_EQ(serve.Wait(), 0);
    const std::string help = ReadFile(File("serve.txt"));
    const std::string summary = help.substr(0, help.find('\n'));
    ASSERT_FALSE(summary.empty()) << help;
    EXPECT_NE(ReadFile(File("list.txt")).find("  serve " ), std::string::npos);
    EXPECT_NE(ReadFile(File("list.txt")).find(summary), std::string::npos) << summary;
    EXPECT_NE(help.find("Usage: " + ToolPath() + " serve [OPTIONS]"), std::string::npos) << help;
}

}  // namespace
}  // namespace ovardx::testing
