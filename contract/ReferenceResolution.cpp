#include "contract/ReferenceResolution.h"

#include "contract/ContractStatements.h"
#include "object_library/ObjectLibraryGlobals.h"
#include "session/OpenConnection.h"
#include "session/SqlText.h"

namespace ovardx::contracts {

namespace {

// The first row's column as an id, 0 when there is no row.
std::int32_t FirstId(DatabaseConnection& connection, const Query& query, std::string_view column) {
    auto rows = OpenRecordset(connection, query);
    const std::int32_t id = rows->Eof() ? 0 : rows->Value(column).ToInt32();
    rows->Close();
    return id;
}

}  // namespace

namespace {

// What a reference record names.
struct ReferenceFields {
    std::string uuid, number, name;
};

ReferenceFields FieldsOf(const ValueDictionary& reference) {
    ReferenceFields fields;
    fields.uuid = ObjectLibraryGlobals::NullToDefault(reference.GetValueOr("UUID", ""), "").ToText();
    fields.number = reference.GetValue("Number").ToText();
    fields.name = reference.GetValue("Name").ToText();
    return fields;
}

std::int32_t Resolve(DatabaseConnection& connection, const ReferenceFields& fields, std::string_view itemClassName,
                     std::int32_t itemClassId, bool checkByUuid) {
    // A blank UUID names no row; number and name decide then.
    if (checkByUuid && !IsBlank(fields.uuid)) {
        auto rows = OpenRecordset(connection, ReferenceByUuidStatement(itemClassName, itemClassId, fields.uuid));
        if (!rows->Eof()) return rows->Value("FItemID").ToInt32();
    }
    return FirstId(connection, ReferenceByNumberStatement(itemClassName, itemClassId, fields.number, fields.name),
                   "FItemID");
}

}  // namespace

std::int32_t ReferenceResolver::operator()(const ValueDictionary& reference, std::string_view itemClassName,
                                           std::int32_t itemClassId) {
    const ReferenceFields fields = FieldsOf(reference);
    if (!KnowsReferenceClass(itemClassName)) return 0;
    // The class name and id name the table and class; the values follow
    // them, each ended by a character no text of them can hold unescaped.
    key_.assign(itemClassName);
    key_ += '\0';
    key_ += std::to_string(itemClassId);
    for (const std::string* part : {&fields.uuid, &fields.number, &fields.name}) {
        key_ += '\0';
        key_ += std::to_string(part->size());
        key_ += ':';
        key_ += *part;
    }
    if (auto known = known_.find(key_); known != known_.end()) return known->second;
    const std::int32_t id = Resolve(connection_, fields, itemClassName, itemClassId, checkByUuid_);
    known_.emplace(key_, id);
    return id;
}

std::int32_t FindContractByUUID(DatabaseConnection& connection, std::string_view uuid) {
    return FirstId(connection, ContractByUuidStatement(uuid), "FContractID");
}

std::int32_t FindContractByNumber(DatabaseConnection& connection, std::int16_t frp, std::string_view number) {
    if (number.empty()) return 0;
    return FirstId(connection, ContractByNumberStatement(frp, number), "FContractID");
}

}  // namespace ovardx::contracts
