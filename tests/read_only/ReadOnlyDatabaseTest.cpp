// Exports work on a database the process can only read, and never write to
// it; an import there fails with a clear error and changes nothing. Each
// case runs in a child process: one with a mount namespace of its own,
// where a tmpfs holding a copy of the demo database is remounted read-only,
// and one with the permission bits in force (as root, it drops to the
// user nobody first, since root ignores them).

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "erp/DemoDatabase.h"
#include "erp/ErpComponents.h"
#include "object_library/LibraryFolder.h"
#include "ovardx/clsContract.h"
#include "tests/concurrency/ContractDocuments.h"
#include "tests/odbc/ExportKinds.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSkipped = "OVARDX-NO-TEST-IS-SKIPPED";
constexpr uid_t kNobody = 65534;

std::string FileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int RecordCount(const std::vector<Page>& pages) {
    int count = 0;
    for (const Page& page : pages)
        for (auto at = page.xml.find("<Record>"); at != std::string::npos; at = page.xml.find("<Record>", at + 1))
            ++count;
    return count;
}

// What every export kind gives from the database at path, page by page, as
// one line per kind: "<kind> <records>" or "<kind> failed: <error>".
std::string ExportReport(const fs::path& database) {
    std::string report;
    for (const ExportKind& kind : ExportKinds()) {
        const std::vector<Page> pages = AllPages(kind, PropsFor(database, erp::kAdministratorUserId, "eng"), 50);
        report += kind.name + (pages.back().answered ? " " + std::to_string(RecordCount(pages))
                                                     : " failed: " + pages.back().error) + "\n";
    }
    return report;
}

// The child's part of a case: its report, or why it could not run (a line
// that begins with kSkipped).
using ChildCase = std::function<std::string()>;

// Runs work in a child process and answers what it wrote.
std::string InChild(const ChildCase& work) {
    int channel[2];
    if (::pipe(channel) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        try {
            report = work();
        } catch (const std::exception& error) {
            report = std::string("exception: ") + error.what();
        }
        for (std::size_t written = 0; written < report.size();) {
            const ssize_t n = ::write(channel[1], report.data() + written, report.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "\nthe child ended abnormally";
    return report;
}

// A contract import into the database at path: "import refused: <error>"
// when it answers false, and whether the file kept its bytes.
std::string ImportReport(const fs::path& database, const std::string& document) {
    const std::string before = FileText(database);
    std::string props = PropsFor(database, erp::kAdministratorUserId, "eng"), error;
    clsContract contracts;
    const bool imported = contracts.Import(props, document, error);
    std::string report = imported ? "import answered true\n" : "import refused: " + error + "\n";
    report += FileText(database) == before ? "file unchanged\n" : "file changed\n";
    return report;
}

// The report of exports, an import, exports again on a database the process
// can only read: the exports give what they gave from the writable original,
// before the import as after it, and the import is refused without a change.
void ExpectExportsOnlyReport(const std::string& report, const std::string& expected, const fs::path& database) {
    EXPECT_EQ(report.substr(0, expected.size()), expected) << report;
    EXPECT_NE(report.find("import refused: "), std::string::npos) << report;
    EXPECT_NE(report.find("attempt to write a readonly database: " + database.string()), std::string::npos) << report;
    EXPECT_NE(report.find("file unchanged\n"), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with(expected)) << report;
}

class ReadOnlyDatabaseTest : public DemoDatabaseSuite {
protected:
    static void SetUpTestSuite() {
        DemoDatabaseSuite::SetUpTestSuite();
        erp::RegisterErpComponents();
    }

    // What the exports give from the writable original.
    static const std::string& Expected() {
        static const std::string report = ExportReport(DatabasePath());
        return report;
    }
    static std::string Document() {
        return NewContractsDocument(AdminProps(), {"READ-ONLY-001"});
    }
};

TEST_F(ReadOnlyDatabaseTest, ExportsFromAReadOnlyMountAndImportsFailCleanly) {
    const std::string expected = Expected(), document = Document();
    TemporaryFolder folder;
    const fs::path mountPoint = folder.Path() / "mount", database = mountPoint / "erp.db";
    fs::create_directories(mountPoint);
    const std::string report = InChild([&]() -> std::string {
        // A mount namespace of the child's own: the mount goes with it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0)
            return std::string(kSkipped) + ": mounting is not permitted here (" + std::strerror(errno) + ")";
        fs::copy_file(DatabasePath(), database);
        if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string(kSkipped) + ": remounting read-only is not permitted (" + std::strerror(errno) + ")";
        return ExportReport(database) + ImportReport(database, document) + ExportReport(database);
    });
    if (report.starts_with(kSkipped)) GTEST_SKIP() << report;
    ExpectExportsOnlyReport(report, expected, database);
}

TEST_F(ReadOnlyDatabaseTest, ExportsFromAFileWithoutWritePermission) {
    const std::string expected = Expected(), document = Document();
    TemporaryFolder folder;
    const fs::path database = folder.Path() / "erp.db";
    fs::copy_file(DatabasePath(), database);
    fs::permissions(database, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The folder stays writable, for SQLite's -shm and -wal files.
    fs::permissions(folder.Path(), fs::perms::all);
    const std::string report = InChild([&]() -> std::string {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            return std::string(kSkipped) + ": cannot drop to the user nobody (" + std::strerror(errno) + ")";
        // A build under a private home folder is closed to nobody.
        if (::access(LibraryFolder().c_str(), R_OK | X_OK) != 0)
            return std::string(kSkipped) + ": the user nobody cannot read the library's folder " + LibraryFolder();
        return ExportReport(database) + ImportReport(database, document) + ExportReport(database);
    });
    if (report.starts_with(kSkipped)) GTEST_SKIP() << report;
    ExpectExportsOnlyReport(report, expected, database);
}

}  // namespace
}  // namespace ovardx::testing
