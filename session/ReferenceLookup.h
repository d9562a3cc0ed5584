#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ovardx/DatabaseConnection.h"
#include "ovardx/ValueDictionary.h"
#include "session/ReferenceTable.h"

namespace ovardx {

// The reference record ("Number", "Name", "UUID") of the row id of a kind:
// "Item" (t_item), "Currency" (t_Currency) or "MeasureUnit" (t_measureunit),
// the kind compared exactly. Answers no record, without running a statement,
// for id 0 or another kind, and no record when the row does not exist.
// Statement errors are raised.
std::shared_ptr<ValueDictionary> LookupReference(DatabaseConnection& connection, std::int32_t id,
                                                 std::string_view kind);

// The reference records of one public call. Each kind and id is looked up
// with its statement once; later asks are answered from memory, since every
// statement of one call reads the same state of the database. When the
// connection names that state (DatabaseConnection::SnapshotState), the
// records are kept for the thread's later calls that read the same state,
// up to kKeptRecords of them. What a call is handed may be the kept record
// itself: it must go only where nothing changes it (the library's own
// writer; WriteXml gives any other writer a copy of the whole list), so
// that no call changes another call's records.
class ReferenceCache {
public:
    static constexpr std::size_t kKeptRecords = 50000;

    // By kind (its index) and id; a null record where there is none.
    using Records = ReferenceTable<std::shared_ptr<ValueDictionary>>;
    using KeptRecords = ReferenceTable<std::shared_ptr<const ValueDictionary>>;

    explicit ReferenceCache(DatabaseConnection& connection) : connection_(connection) {}
    ReferenceCache(const ReferenceCache&) = delete;
    ReferenceCache& operator=(const ReferenceCache&) = delete;

    // LookupReference, once per kind and id.
    std::shared_ptr<ValueDictionary> Lookup(std::int32_t id, std::string_view kind);
    // Stores the reference record of id under key in record, when there is one.
    void Add(ValueDictionary& record, std::int32_t id, std::string_view key, std::string_view kind);

private:
    // The thread's records of the state this call reads; none when the
    // state has no name.
    KeptRecords* Kept();

    DatabaseConnection& connection_;
    bool stateAsked_ = false;
    std::optional<std::string> state_;
    Records handedOut_;  // what this call was handed
};

}  // namespace ovardx
