#include "sqlite_backend/SqliteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "ovardx/Error.h"
#include "registry/LibrarySettings.h"
#include "sqlite_backend/ColumnReader.h"
#include "sqlite_backend/ConnectionString.h"
#include "sqlite_backend/HandlePool.h"
#include "tsql/QueryForm.h"
#include "sqlite_backend/StatementCache.h"
#include "tsql/TsqlTranslator.h"

namespace ovardx::sqlite {

namespace {

// Resets a kept statement when the scope ends, whatever happens: one left
// stepping would hold its read lock while it waits for its next run.
class ResetWhenDone {
public:
    explicit ResetWhenDone(Statement& statement) noexcept : statement_(statement) {}
    ~ResetWhenDone() { statement_.Reset(); }
    ResetWhenDone(const ResetWhenDone&) = delete;
    ResetWhenDone& operator=(const ResetWhenDone&) = delete;

private:
    Statement& statement_;
};

struct Result {
    std::shared_ptr<const RecordsetColumns> columns;
    std::vector<std::vector<Variant>> rows;
};

void ReadRowsInto(Result& result, Statement& statement, const std::vector<ColumnType>& types) {
    const std::size_t count = types.size();
    while (statement.Step()) {
        std::vector<Variant> row;
        row.reserve(count);
        for (std::size_t column = 0; column < count; ++column)
            row.push_back(ReadColumn(statement, static_cast<int>(column), types[column]));
        result.rows.push_back(std::move(row));
    }
}

Result ReadRows(Statement& statement) {
    Result result;
    const int count = statement.ColumnCount();
    std::vector<std::string> names;
    std::vector<ColumnType> types;
    for (int column = 0; column < count; ++column) {
        names.push_back(statement.ColumnName(column));
        types.push_back(ClassifyDeclaredType(statement.DeclaredType(column)));
    }
    result.columns = std::make_shared<const RecordsetColumns>(std::move(names));
    ReadRowsInto(result, statement, types);
    return result;
}

Result ReadRows(PreparedRead& read) {
    Result result;
    result.columns = read.columns;
    ReadRowsInto(result, read.statement, read.columnTypes);
    return result;
}

std::shared_ptr<Recordset> ToRecordset(Result result) {
    return std::make_shared<Recordset>(std::move(result.columns), std::move(result.rows));
}

}  // namespace

SqliteConnection::~SqliteConnection() { Release(); }

void SqliteConnection::Release() noexcept {
    // The handle goes back to the thread's pool, its read transaction ended.
    if (open_) ReturnHandle(std::move(*open_));
    open_.reset();
    inSnapshot_ = false;
}

void SqliteConnection::ConnString(const std::string& connectString) {
    if (connectString != connectString_) Release();
    connectString_ = connectString;
}

void SqliteConnection::CloseConn() {
    Release();
    snapshotWanted_ = false;
}

void SqliteConnection::HoldSnapshot() { snapshotWanted_ = true; }

void SqliteConnection::BeginSnapshot() {
    // A deferred transaction: the next statement takes the snapshot, and
    // every later one of the call reads it too.
    BeginTransaction(*open_);
    inSnapshot_ = true;
    schemaReadInSnapshot_ = false;
}

void SqliteConnection::EnsureOpen() {
    if (open_) return;
    if (connectString_.empty()) RaiseProviderError(kOpenError, "No connection string has been set");
    const LibrarySettings& settings = ThreadSettings();
    OpenDatabase handle = TakeHandle(DataSourceOf(connectString_, settings.allowUriFileNames),
                                     policy_ == Policy::SingleReadOnly, settings.busyTimeoutMilliseconds);
    open_ = std::move(handle);
    inSnapshot_ = false;
}

void SqliteConnection::StartStatement() {
    EnsureOpen();
    // In the rollback journal a read transaction held for the call would
    // keep writers waiting; there each statement reads the latest state.
    if (snapshotWanted_ && !inSnapshot_ && open_->wal) BeginSnapshot();
    lastChanges_ = 0;
}

std::shared_ptr<Recordset> SqliteConnection::GetAnyRecordSet(std::string& sql) {
    if (const auto nul = sql.find('\0'); nul != std::string::npos) {
        RaiseProviderError(kStatementError, "The SQL text holds a NUL character at character " +
                                                std::to_string(nul + 1) + "; it is refused, since it would end "
                                                "the statement there");
    }
    StartStatement();
    if (policy_ == Policy::SingleReadOnly) return RunReadOnly(sql);
    return RunScript(Translate(sql));
}

std::shared_ptr<Recordset> SqliteConnection::Run(const Query& query) {
    if (policy_ != Policy::SingleReadOnly || query.SqliteFormText().empty()) return DatabaseConnection::Run(query);
    StartStatement();
    PreparedRead* read = PreparedForm(query);
    if (!read) return DatabaseConnection::Run(query);
    const ResetWhenDone reset(read->statement);
    const std::vector<QueryParameter>& parameters = query.Parameters();
    for (std::size_t index = 0; index < parameters.size(); ++index)
        read->statement.Bind(static_cast<int>(index + 1), parameters[index].value);
    return ToRecordset(ReadRows(*read));
}

std::string SqliteConnection::Translate(const std::string& sql) {
    return TranslateTsql(sql, CurrentColumnTypes());
}

void SqliteConnection::CheckSchema() {
    // Within a snapshot the schema cannot change: its first statement reads
    // the version for all of them.
    if (inSnapshot_ && schemaReadInSnapshot_) return;
    ReadOnlyGuard::OwnStatements own(open_->guard.get());
    // Prepared once per handle: a statement per call would cost more than
    // the check.
    Statement& version = open_->schemaVersion;
    if (!version) version = Statement(open_->db, "PRAGMA schema_version");
    const ResetWhenDone reset(version);
    const long long schemaVersion = version.Step() ? version.ColumnInt64(0) : -1;
    if (schemaVersion != open_->schemaVersionSeen) {
        open_->statements.Clear();
        open_->schemaVersionSeen = schemaVersion;
    }
    schemaReadInSnapshot_ = inSnapshot_;
}

const ColumnTypes& SqliteConnection::CurrentColumnTypes() {
    CheckSchema();
    // Reading them costs a query per table; only T-SQL text and host pieces
    // need them, so a handle that runs only the SQLite forms never does.
    if (open_->columnTypes.schemaVersion != open_->schemaVersionSeen) {
        ReadOnlyGuard::OwnStatements own(open_->guard.get());
        open_->columnTypes = ReadColumnTypes(open_->db.get());
        // Changed in between (outside a snapshot): what is prepared belongs
        // to the older schema.
        if (open_->columnTypes.schemaVersion != open_->schemaVersionSeen) {
            open_->statements.Clear();
            open_->schemaVersionSeen = open_->columnTypes.schemaVersion;
        }
    }
    return open_->columnTypes.types;
}

Statement SqliteConnection::PrepareReadOnly(std::string_view sql) {
    constexpr const char* kOnlyOneSelect =
        "Statement refused: the library's connection runs exactly one read-only SELECT per call";
    ReadOnlyGuard& guard = *open_->guard;
    guard.ClearRefusal();
    Statement statement;
    try {
        statement = Statement(open_->db, sql);
    } catch (const Error&) {
        if (const char* refused = guard.Refused())
            RaiseProviderError(kStatementError, std::string(kOnlyOneSelect) + "; found " + refused);
        throw;
    }
    if (!statement.IsReadOnly()) RaiseProviderError(kStatementError, std::string(kOnlyOneSelect) + "; found a write");
    return statement;
}

PreparedRead& SqliteConnection::PreparedFor(const std::string& sql) {
    StatementCache& cache = open_->statements;
    // The schema version is checked before anything cached is used.
    CheckSchema();
    if (PreparedRead* read = cache.Find(sql)) return *read;
    return cache.Add(sql, DescribeRead(PrepareReadOnly(Translate(sql))));
}

PreparedRead* SqliteConnection::PreparedForm(const Query& query) {
    StatementCache& cache = open_->statements;
    // The schema version is checked before anything cached is used.
    CheckSchema();
    const std::string key = FormKey(query);
    if (PreparedRead* read = cache.Find(key)) return read;
    // Column types serve only the translation of the host's pieces, and
    // reading them costs a statement per table: only a piece with text
    // asks for them.
    static const ColumnTypes kNoPieces;
    const std::string form = SqliteFormOf(query, FormNeedsColumnTypes(query) ? CurrentColumnTypes() : kNoPieces);
    PreparedRead read;
    try {
        read = DescribeRead(PrepareReadOnly(form));
    } catch (const Error&) {
        // A database of an older schema may lack what the form reads (the
        // plan union table); the text then says what fails, if anything.
        return nullptr;
    }
    read.parameters = query.Parameters().size();
    return &cache.Add(key, std::move(read));
}

std::optional<std::uint32_t> SqliteConnection::SnapshotVersion() {
    if (!inSnapshot_) return std::nullopt;
    // The snapshot's first statement reads the schema version: from then on
    // the read transaction is open and the data version is the snapshot's.
    CheckSchema();
    sqlite3* db = open_->db.get();
    if (sqlite3_txn_state(db, "main") != SQLITE_TXN_READ) return std::nullopt;
    unsigned int version = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) return std::nullopt;
    return version;
}

std::optional<std::string> SqliteConnection::SnapshotState() {
    if (!open_) return std::nullopt;
    const std::optional<std::uint32_t> version = SnapshotVersion();
    if (!version) return std::nullopt;
    return "sqlite handle " + std::to_string(open_->serial) + " data version " + std::to_string(*version);
}

std::shared_ptr<Recordset> SqliteConnection::RunReadOnly(const std::string& sql) {
    PreparedRead& read = PreparedFor(sql);
    const ResetWhenDone reset(read.statement);
    return ToRecordset(ReadRows(read));
}

std::shared_ptr<Recordset> SqliteConnection::RunScript(std::string_view sql) {
    Result result;
    std::string_view rest = sql;
    while (!rest.empty()) {
        Statement statement = Statement::PrepareNext(open_->db.get(), rest);
        if (!statement) continue;
        // changes() keeps its value across statements that change no rows
        // (CREATE, PRAGMA); the total tells whether this one did.
        const std::int64_t before = open_->db.TotalChanges();
        if (statement.ColumnCount() > 0) {
            result = ReadRows(statement);
        } else {
            while (statement.Step()) {
            }
        }
        if (!statement.IsReadOnly()) lastChanges_ = open_->db.TotalChanges() != before ? open_->db.Changes() : 0;
    }
    return ToRecordset(std::move(result));
}

std::shared_ptr<DatabaseConnection> CreateSqliteConnection() { return std::make_shared<SqliteConnection>(); }

}  // namespace ovardx::sqlite
