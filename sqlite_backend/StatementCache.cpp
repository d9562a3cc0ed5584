/*
 * Describes prepared reads and keeps up to kCapacity of them in a least-recently-used cache. A
 * list ordered most recent first owns the entries, and a hash map finds them by key; each map key
 * is a string_view into its own list node's key, so a map entry must go before its node does. Find
 * moves a hit to the front, and Add drops an old entry under the same key and evicts the back
 * entry when full.
 */
#include "sqlite_backend/StatementCache.h"

#include <iterator>

namespace ovardx::sqlite {

PreparedRead DescribeRead(Statement statement) {
    // The columns and their types are filled below in column order; parameters is left at 0.
    PreparedRead read{std::move(statement), 0, {}, {}};
    const int count = read.statement.ColumnCount();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    read.columnTypes.reserve(static_cast<std::size_t>(count));
    for (int column = 0; column < count; ++column) {
        names.push_back(read.statement.ColumnName(column));
        read.columnTypes.push_back(ClassifyDeclaredType(read.statement.DeclaredType(column)));
    }
    read.columns = std::make_shared<const RecordsetColumns>(std::move(names));
    return read;
}

void StatementCache::Clear() noexcept {
    // The index goes first because its keys view strings owned by entries_.
    index_.clear();
    entries_.clear();
}

PreparedRead* StatementCache::Find(std::string_view key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    // splice relinks the node without invalidating iterators, so the index entry pointing at it
    // stays valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->read;
}

PreparedRead& StatementCache::Add(std::string_view key, PreparedRead read) {
    // The old map key views the old node's string, so it is erased before the node.
    if (const auto old = index_.find(key); old != index_.end()) {
        const auto entry = old->second;
        index_.erase(old);
        entries_.erase(entry);
    }
    // With 64 entries held, the back one, least recently used, goes, and the push below brings the
    // count back to 64.
    if (entries_.size() >= kCapacity) {
        const auto oldest = std::prev(entries_.end());
        index_.erase(oldest->key);
        entries_.erase(oldest);
    }
    entries_.push_front(Entry{std::string(key), std::move(read)});
    try {
        index_.emplace(entries_.front().key, entries_.begin());
    } catch (...) {
        entries_.pop_front();
        throw;
    }
    return entries_.front().read;
}

}  // namespace ovardx::sqlite
