// The tool loads the libraries of ODBC, PO catalogs and configuration
// files on first use, not at start-up: each still serves what needs it.
// Run as processes of the tool, which inherit this program's environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "registry/ConfigFileRegistry.h"
#include "tests/concurrency/ToolProcess.h"
#include "tests/odbc/OdbcTestDriver.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx::testing {
namespace {

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DeferredLibrariesTest : public DemoDatabaseSuite {
protected:
    std::filesystem::path File(const std::string& name) const { return folder_.Path() / name; }

    // Runs the tool; its exit status, standard output in out.txt.
    int Run(const std::vector<std::string>& args) {
        ToolProcess tool(args, File("out.txt"), File("err.txt"));
        const int status = tool.Wait();
        errors_ = tool.StandardError();
        return status;
    }

    TemporaryFolder folder_;
    std::string errors_;
};

TEST_F(DeferredLibrariesTest, EachLibraryServesTheCommandsThatNeedIt) {
    const std::string db = DatabasePath().string();

    // ODBC: a page read through the SQLite ODBC driver is the page read directly.
    ASSERT_EQ(Run({"export", "plan", "--db", db, "--user", "16", "--per-count", "7"}), 0) << errors_;
    const std::string direct = ReadFile(File("out.txt"));
    RegisterSqliteOdbcDriver();
    ASSERT_EQ(Run({"export", "plan", "--props", OdbcPropsFor(DatabasePath(), 16), "--per-count", "7"}), 0) << errors_;
    EXPECT_EQ(ReadFile(File("out.txt")), direct);

    // A PO catalog: a refusal in English comes from the English catalog.
    EXPECT_EQ(Run({"export", "plan", "--db", db, "--user", "99999", "--language", "eng"}), 1);
    EXPECT_NE(errors_.find("The current user is not authorized to process data through WebServices!"),
              std::string::npos)
        << errors_;

    // A configuration file: the INI reader finds its syntax error.
    std::ofstream(File("registry.ini")) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVANE\\OVWEBSERVICE]\nno setting here\n";
    ::setenv(kRegistryFileVariable, File("registry.ini").c_str(), 1);
    const int status = Run({"export", "plan", "--db", db, "--user", "16"});
    ::unsetenv(kRegistryFileVariable);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors_.find("syntax error on line 2"), std::string::npos) << errors_;
}

}  // namespace
}  // namespace ovardx::testing
