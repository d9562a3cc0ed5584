#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/ColumnValue.h"
#include "ovardx/DatabaseConnection.h"
#include "sqlite_backend/SqliteHandle.h"

namespace ovardx::sqlite {

// A prepared read statement with what its rows are read by.
struct PreparedRead {
    Statement statement;
    std::size_t parameters = 0;  // the values it takes, ?1 on
    // Shared by every recordset the statement answers.
    std::shared_ptr<const RecordsetColumns> columns;
    std::vector<ColumnType> columnTypes;
};

// Describes the result columns of a freshly prepared statement.
PreparedRead DescribeRead(Statement statement);

// The prepared read statements of one database handle, the most recently
// used kept, so a statement that a thread runs again is neither translated
// nor prepared again. Filed by a key: a library statement's id with what
// varies its form, or a host's T-SQL text. Statements stay valid across
// schema changes (SQLite prepares them again), but their translations may
// not: Clear() when the schema changes.
class StatementCache {
public:
    StatementCache() = default;
    StatementCache(StatementCache&&) noexcept = default;
    StatementCache& operator=(StatementCache&&) noexcept = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The statement filed under key, or nullptr.
    PreparedRead* Find(std::string_view key);
    PreparedRead& Add(std::string_view key, PreparedRead read);
    void Clear() noexcept;

    static constexpr std::size_t kCapacity = 64;

private:
    struct Entry {
        std::string key;
        PreparedRead read;
    };
    using Entries = std::list<Entry>;

    Entries entries_;  // most recently used first
    std::unordered_map<std::string_view, Entries::iterator> index_;  // keys point into entries_
};

}  // namespace ovardx::sqlite
