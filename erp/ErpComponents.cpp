#include "erp/ErpComponents.h"

#include <sqlite3.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "database/StatementClock.h"
#include "erp/BillUpdaterStandIn.h"
#include "erp/ContractUpdaterStandIn.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/Error.h"
#include "ovardx/ValueDictionary.h"
#include "registry/LibrarySettings.h"
#include "session/MParse.h"
#include "sqlite_backend/ConnectionString.h"
#include "sqlite_backend/FileStamp.h"
#include "sqlite_backend/HandlePool.h"

namespace ovardx::erp {

void RegisterErpComponents() {
    // Each stand-in adds its registration here.
    ComponentRegistry::Register<ContractUpdater>(
        kContractUpdaterProgId, [] { return std::make_shared<ContractUpdaterStandIn>(); });
    ComponentRegistry::Register<BillUpdater>(kBillUpdaterProgId, [] { return std::make_shared<BillUpdaterStandIn>(); });
}

std::string ConnectStringOf(const std::string& strPropsString) {
    std::string rest = strPropsString;
    for (;;) {
        const std::string key = ReadPropKey(rest);
        const std::string value = ReadPropValue(rest);
        if (key.empty()) break;
        if (EqualsIgnoreCase(key, "ConnectString")) return value;
    }
    RaiseRuntime(errnum::kInvalidProcedureCall, "the property string has no 'ConnectString'");
}

sqlite::Statement& ErpConnection::Prepared(std::string_view sql) {
    if (auto found = statements_.find(sql); found != statements_.end()) return found->second;
    sqlite::Statement statement(db_, sql);
    return statements_.emplace(std::string(sql), std::move(statement)).first->second;
}

StatementRun::~StatementRun() {
    // reset answers the error of a failed step, which was raised already.
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
}

namespace {

// A thread's open connections, most recently used first; few, since a host
// works on one database.
struct KeptConnection {
    std::string path;
    std::uint64_t generation;  // sqlite::FileGeneration of the path, taken before opening
    // On the heap: the references callers hold stay put while the list turns.
    std::unique_ptr<ErpConnection> connection;
};
constexpr std::size_t kKeptConnections = 4;

// A database the process can only read fails here, before a save begins:
// SQLite opens a file it may not write read-only without a word, and cannot
// open a WAL file on a read-only mount at all.
[[noreturn]] void RefuseReadOnly(const std::string& path) {
    sqlite::RaiseSqliteError(SQLITE_READONLY, nullptr, sqlite::kOpenError, path);
}

sqlite::Database OpenForWriting(const std::string& path) {
    const LibrarySettings& settings = ThreadSettings();
    sqlite::Database db;
    try {
        db = sqlite::Database::Open(path, sqlite::OpenMode::ReadWrite, settings.busyTimeoutMilliseconds);
    } catch (const Error&) {
        if (sqlite::OnReadOnlyFileSystem(path)) RefuseReadOnly(path);
        throw;
    }
    if (sqlite3_db_readonly(db.get(), "main") == 1) RefuseReadOnly(path);
    // A saved contract or deletion is on the disk when the commit returns.
    db.Exec("PRAGMA synchronous=FULL");
    // Kept open across calls: the log is never deleted by name when the
    // connection closes, which could hit the log of a file put in its place.
    int persist = 1;
    sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    return db;
}

std::deque<KeptConnection>& KeptConnections() {
    thread_local std::deque<KeptConnection> kept;
    return kept;
}

}  // namespace

void CloseErpDatabases() noexcept { KeptConnections().clear(); }

void NoteErpWrite(const ErpConnection& connection) noexcept {
    for (const KeptConnection& each : KeptConnections())
        if (each.connection.get() == &connection) sqlite::NoteOwnWrite(each.path, each.generation);
}

void RollBackErpDatabase(sqlite3* handle) noexcept {
    std::deque<KeptConnection>& kept = KeptConnections();
    const auto found =
        std::find_if(kept.begin(), kept.end(), [&](const KeptConnection& each) { return each.connection->Db().get() == handle; });
    if (found == kept.end() || sqlite3_get_autocommit(handle) != 0) return;
    try {
        const sqlite::UnstoppableStatements undo;
        found->connection->Db().Exec("ROLLBACK");
    } catch (...) {
        // Closing the connection rolls back; the next call opens a new one.
        kept.erase(found);
    }
}

ErpConnection& ErpDatabase(const std::string& strPropsString) {
    std::deque<KeptConnection>& kept = KeptConnections();
    const std::string path =
        sqlite::DataSourceOf(ConnectStringOf(strPropsString), ThreadSettings().allowUriFileNames);
    const std::uint64_t generation = sqlite::FileGeneration(path);
    auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptConnection& each) { return each.path == path; });
    if (found != kept.end()) {
        if (found->generation == generation) {
            std::rotate(kept.begin(), found, found + 1);
            return *kept.front().connection;
        }
        // The file is another now: its statements go with the connection.
        kept.erase(found);
    }
    auto connection = std::make_unique<ErpConnection>(OpenForWriting(path));
    kept.push_front(KeptConnection{path, generation, std::move(connection)});
    if (kept.size() > kKeptConnections) kept.pop_back();
    return *kept.front().connection;
}

}  // namespace ovardx::erp
