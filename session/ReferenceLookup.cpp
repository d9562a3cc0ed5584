#include "session/ReferenceLookup.h"

#include <iterator>
#include <optional>
#include <string>

#include "session/OpenConnection.h"

namespace ovardx {

namespace {

struct ReferenceKind {
    std::string_view name;
    std::string_view statementId;
    // The lookup statement without its id: the ERP's own text, two blanks
    // after SELECT included.
    std::string_view statementPrefix;
    std::string_view sqliteForm;
};

constexpr ReferenceKind kKinds[] = {
    {"Currency", "lookup.currency", "SELECT  FNumber,FName,UUID FROM t_Currency WHERE FCurrencyID=",
     "SELECT FNumber,FName,UUID FROM t_Currency WHERE FCurrencyID=?1"},
    {"Item", "lookup.item", "SELECT  FNumber,FName,UUID FROM t_item WHERE FItemID =",
     "SELECT FNumber,FName,UUID FROM t_item WHERE FItemID=?1"},
    {"MeasureUnit", "lookup.measure-unit", "SELECT  FNumber,FName,UUID FROM t_measureunit where FMeasureUnitID =",
     "SELECT FNumber,FName,UUID FROM t_measureunit WHERE FMeasureUnitID=?1"},
};

// The index of a kind in kKinds, compared exactly; -1 for an unknown kind.
int KindIndex(std::string_view kind) {
    for (int index = 0; index < static_cast<int>(std::size(kKinds)); ++index)
        if (kKinds[index].name == kind) return index;
    return -1;
}

// The lookup of a record of that kind by id; nothing for an unknown kind.
std::optional<Query> LookupStatement(std::string_view kind, std::int32_t id) {
    const int index = KindIndex(kind);
    if (index < 0) return std::nullopt;
    Query query(kKinds[index].statementId);
    query.Sql(kKinds[index].statementPrefix).Integer(SqlType::Int, id);
    query.SqliteForm(std::string(kKinds[index].sqliteForm));
    return query;
}

// The reference records the thread keeps between calls, for one state.
struct KeptReferences {
    std::string state;
    ReferenceCache::KeptRecords records;
};

KeptReferences& ThreadReferences() {
    thread_local KeptReferences kept;
    return kept;
}

}  // namespace

std::shared_ptr<ValueDictionary> LookupReference(DatabaseConnection& connection, std::int32_t id,
                                                 std::string_view kind) {
    const std::optional<Query> query = LookupStatement(kind, id);
    if (id == 0 || !query) return nullptr;
    auto rows = OpenRecordset(connection, *query);
    if (rows->Eof()) return nullptr;
    auto reference = NewRecord();
    reference->Reserve(3);
    reference->SetValue("Number", rows->Value("FNumber"));
    reference->SetValue("Name", rows->Value("FName"));
    reference->SetValue("UUID", rows->Value("UUID"));
    return reference;
}

ReferenceCache::KeptRecords* ReferenceCache::Kept() {
    if (!stateAsked_) {
        state_ = connection_.SnapshotState();
        stateAsked_ = true;
    }
    if (!state_) return nullptr;
    KeptReferences& kept = ThreadReferences();
    if (kept.state != *state_ || kept.records.Size() >= kKeptRecords) {
        kept.records.Clear();
        kept.state = *state_;
    }
    return &kept.records;
}

std::shared_ptr<ValueDictionary> ReferenceCache::Lookup(std::int32_t id, std::string_view kind) {
    const int index = KindIndex(kind);
    if (id == 0 || index < 0) return nullptr;
    const std::uint64_t key = static_cast<std::uint64_t>(index) << 32 | static_cast<std::uint32_t>(id);
    if (const auto* found = handedOut_.Find(key)) return *found;
    // The call is handed the thread's kept record itself: it goes only to
    // the library's own writer, which changes nothing (WriteXml copies the
    // list for any other writer).
    KeptRecords* kept = Kept();
    std::shared_ptr<ValueDictionary> reference;
    if (kept == nullptr) {
        reference = LookupReference(connection_, id, kind);
    } else if (const auto* found = kept->Find(key)) {
        reference = std::const_pointer_cast<ValueDictionary>(*found);
    } else {
        reference = LookupReference(connection_, id, kind);
        kept->Insert(key, reference);
    }
    handedOut_.Insert(key, reference);
    return reference;
}

void ReferenceCache::Add(ValueDictionary& record, std::int32_t id, std::string_view key, std::string_view kind) {
    if (auto reference = Lookup(id, kind)) record.SetObject(key, std::move(reference));
}

}  // namespace ovardx
