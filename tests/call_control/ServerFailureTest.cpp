// Failures of the server, not of the request: a full disk and a locked
// database fail an import as Unavailable, lose nothing, and the same import
// succeeds once the server can serve again.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "erp/DemoDatabase.h"
#include "erp/ErpComponents.h"
#include "ovardx/CallControl.h"
#include "ovardx/clsDataKey.h"
#include "registry/LibrarySettings.h"
#include "sqlite_backend/SqliteConnection.h"
#include "sqlite_backend/SqliteHandle.h"
#include "tests/support/DemoDatabaseFixture.h"

namespace ovardx::testing {
namespace {

// A small tmpfs mounted at a folder for the object's lifetime.
class SmallDisk {
public:
    // Mounting a tmpfs needs privilege. On failure the text for errno is kept for the skip
    // message, and mounted_ stays false so the destructor does nothing.
    SmallDisk(const std::filesystem::path& at, const char* size) : path_(at) {
        std::filesystem::create_directories(at);
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        // MNT_DETACH detaches at once and finishes the unmount when the last open file on it is
        // closed.
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string why_;
};

// Writes a file until the disk has no room left.
void FillDisk(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    const std::vector<char> block(64 * 1024, 'x');
    // Writes 64 KiB blocks until a write fails. The cap of 100000 blocks, about 6 GiB, ends the
    // loop even if no error comes, and is far beyond the 2 MiB disk used below.
    for (int i = 0; i < 100000 && out.write(block.data(), static_cast<std::streamsize>(block.size())); ++i) {
    }
    // Whatever a full last block left unwritten.
    for (int i = 0; i < 100000 && out.put('x'); ++i) out.flush();
}

// Outcome of one deletion: its bool result, its error text and the failure recorded on the thread
// that ran it.
struct Answer {
    bool ok = false;
    std::string error;
    CallFailure failure;
};

// Deletes the contract through the business component, on a thread of its
// own (with its own settings and connections).
Answer DeleteContract(const std::filesystem::path& database, const std::string& uuid, int busyTimeoutMilliseconds) {
    // launch::async runs the deletion on a new thread, and get() waits for it, so the by-reference
    // captures stay valid. The settings and call failure set there belong to that thread alone.
    return std::async(std::launch::async, [&] {
               LibrarySettings settings = ThreadSettings();
               // The busy timeout bounds how long the deletion waits for a lock; both tests below
               // use 100 ms.
               settings.busyTimeoutMilliseconds = busyTimeoutMilliseconds;
               SetThreadSettings(settings);
               Answer answer;
               clsDataKey keys;
               std::string props = PropsFor(database, erp::kAdministratorUserId, "eng");
               answer.ok = keys.ImportXMLDataKey(props, 3, "<Delete><Record><UUID>" + uuid + "</UUID></Record></Delete>",
                                                 answer.error);
               answer.failure = LastCallFailure();
               // Called on the worker thread before it returns, so the ERP databases it used are
               // closed on the thread that opened them.
               erp::CloseErpDatabases();
               return answer;
           })
        .get();
}

// Opens its own connection on each call, so it sees what has been committed. Eof false means the
// row exists.
bool ContractExists(const std::filesystem::path& database, std::int64_t id) {
    sqlite::SqliteConnection reader;
    reader.ConnString("Provider=SQLite;Data Source=" + database.string());
    std::string sql = "SELECT FContractID FROM t_RPContract WHERE FContractID=" + std::to_string(id);
    const bool found = !reader.GetAnyRecordSet(sql)->Eof();
    reader.CloseConn();
    return found;
}

TEST(ServerFailureTest, AFullDiskFailsAnImportAsUnavailableAndLosesNothing) {
    erp::RegisterErpComponents();
    TemporaryFolder folder;
    const SmallDisk disk(folder.Path() / "disk", "2m");
    // Without the privilege to mount, the test is skipped with the reason appended.
    if (!disk.Mounted()) GTEST_SKIP() << "OVARDX-NO-TEST-IS-SKIPPED: no tmpfs may be mounted here: " << disk.Why();
    const std::filesystem::path database = folder.Path() / "disk" / "erp.db";
    const erp::DemoSummary summary = erp::CreateDemoDatabase(database);
    const auto& contract = summary.SampleContract;
    // Every file of the database exists and is in use before the disk fills.
    ASSERT_TRUE(ContractExists(database, contract.Id));
    // The database already exists and has been read before the disk fills, so the deletion fails
    // when it writes, not when it creates files.
    FillDisk(folder.Path() / "disk" / "filler");

    // On the full disk the deletion must fail as Unavailable, name the full disk, keep the
    // database path out of its text and leave the contract in place.
    const Answer full = DeleteContract(database, contract.Uuid, 100);
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.failure.Kind, FailureKind::Unavailable) << full.error;
    EXPECT_NE(full.error.find("disk is full"), std::string::npos) << full.error;
    EXPECT_EQ(full.error.find(database.string()), std::string::npos) << "names the file: " << full.error;
    EXPECT_TRUE(ContractExists(database, contract.Id));

    // Removing the filler frees space. The same deletion must then succeed and remove the row, so
    // the failed attempt left nothing behind that blocks it.
    std::filesystem::remove(folder.Path() / "disk" / "filler");
    const Answer again = DeleteContract(database, contract.Uuid, 100);
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.failure.Kind, FailureKind::None);
    EXPECT_FALSE(ContractExists(database, contract.Id));
}

class LockedDatabaseTest : public DemoDatabaseSuite {};

TEST_F(LockedDatabaseTest, ALockedDatabaseFailsAnImportAsUnavailable) {
    erp::RegisterErpComponents();
    const auto& contract = Summary().SampleContract;
    {
        // BEGIN IMMEDIATE takes the write lock at once. The deletion on the other thread then
        // waits out its 100 ms busy timeout and fails with "database is locked".
        sqlite::Database writer = sqlite::Database::Open(DatabasePath().string(), sqlite::OpenMode::ReadWrite);
        writer.Exec("BEGIN IMMEDIATE");
        const Answer locked = DeleteContract(DatabasePath(), contract.Uuid, 100);
        EXPECT_FALSE(locked.ok);
        EXPECT_EQ(locked.failure.Kind, FailureKind::Unavailable) << locked.error;
        EXPECT_NE(locked.error.find("database is locked"), std::string::npos) << locked.error;
        // Releases the lock. Leaving the block then closes this connection before the retry.
        writer.Exec("ROLLBACK");
    }
    // The refused attempt changed nothing, and the retry succeeds once no other connection holds
    // the lock.
    EXPECT_TRUE(ContractExists(DatabasePath(), contract.Id));
    const Answer again = DeleteContract(DatabasePath(), contract.Uuid, 100);
    EXPECT_TRUE(again.ok) << again.error;
}

}  // namespace
}  // namespace ovardx::testing
