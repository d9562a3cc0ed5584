/*
 * Applies the deletions listed in a Delete document. Each key's UUID is looked up among the
 * contracts or the receive bills, chosen by the change type, and the row found is deleted through
 * a business component created from the registry. ApplyDeletionDocument runs ApplyDeletion for
 * each item and collects failures, so the remaining keys are still applied. Once all items are
 * tried, it raises the first failure with every failed UUID appended.
 */
#include "data_key/DeletionImport.h"

#include <memory>
#include <vector>

#include "data_key/DeletionStatements.h"
#include "data_key/DeletionTypes.h"
#include "object_library/ObjectLibraryGlobals.h"
#include "ovardx/BusinessComponents.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/Error.h"
#include "session/CallOutcome.h"
#include "session/CaughtError.h"
#include "session/LocalizedText.h"
#include "session/MParse.h"
#include "session/OpenConnection.h"
#include "session/SqlText.h"
#include "session/XmlBridge.h"

namespace ovardx {

namespace {

template <class Component>
std::shared_ptr<Component> CreateBusinessComponent(const char* progId) {
    std::shared_ptr<Component> component = ComponentRegistry::Create<Component>(progId);
    // A null result from the registry is raised as kCannotCreateObject, naming the progId.
    if (!component) RaiseRuntime(errnum::kCannotCreateObject, progId);
    return component;
}

std::string UuidOf(const Variant& key) {
    const auto record = key.AsRecord();
    // A key that is not a record, or has no UUID, gives an empty string; a null UUID also gives ""
    // through NullToDefault.
    if (!record || !record->HasKey("UUID")) return {};
    return ObjectLibraryGlobals::NullToDefault(record->GetValue("UUID"), "").ToText();
}

}  // namespace

std::int32_t ApplyDeletion(DatabaseConnection& connection, std::string& strPropsString, const Variant& key,
                           std::int16_t changeType) {
    const std::string uuid = UuidOf(key);
    // Documents without a UUID are many; a key without one names none of them.
    if (IsBlank(uuid))
        Raise(errnum::kApplicationError, kDataKeySource,
              LoadLocalizedText(kBlankUuidText, GetPropFromString(strPropsString, "Language")), FailureKind::Input);
    // The contract change type looks in t_RPContract; every other change type looks in the
    // receive-bill table.
    if (changeType == kContractChangeType) {
        auto found = OpenRecordset(connection, ContractByUuidStatement(uuid));
        // An unknown UUID answers 0 and deletes nothing.
        if (found->Eof()) return 0;
        std::int32_t id = found->Value("FContractID").ToInt32();
        bool receivable = found->Value("FRP").ToBool();
        auto updater = CreateBusinessComponent<ContractUpdater>(kContractUpdaterProgId);
        updater->Delete(strPropsString, id, receivable);
        return id;
    }
    auto found = OpenRecordset(connection, BillByUuidStatement(uuid));
    if (found->Eof()) return 0;
    std::int32_t id = found->Value("FBillID").ToInt32();
    bool receivable = found->Value("FRP").ToBool();
    // Advance receipts pass kind 1, all other bill types pass 0.
    const std::int16_t kind = changeType == kAdvanceReceiptChangeType ? 1 : 0;
    auto updater = CreateBusinessComponent<BillUpdater>(kBillUpdaterProgId);
    updater->DeleteReceiveBill(strPropsString, id, receivable, kind);
    return id;
}

bool ApplyDeletionDocument(DatabaseConnection& connection, std::string& strPropsString, const std::string& xml,
                           const std::string& schemaPath, std::string& errorText,
                           std::optional<std::int16_t> changeType) {
    std::optional<CallFailure> firstFailure;
    std::vector<std::string> failedUuids;
    const bool read = ReadXmlItems(xml, schemaPath, "Delete", errorText, [&](const Variant& key, std::int32_t) {
        // This raise sits outside the try below, so an absent change type is not collected with
        // the per-key failures.
        if (!changeType)
            Raise(errnum::kApplicationError, kDataKeySource,
                  LoadLocalizedText(kUnsupportedTypeText, GetPropFromString(strPropsString, "Language")),
                  FailureKind::Input);
        try {
            ApplyDeletion(connection, strPropsString, key, *changeType);
        } catch (...) {
            // One failing key does not keep the others from being applied,
            // but it is reported once all were tried.
            if (!firstFailure) firstFailure = CaughtCallFailure();
            std::string uuid;
            // The UUID is read again under its own try, so a key that cannot give one leaves an
            // empty entry and does not replace the original failure.
            try {
                uuid = UuidOf(key);
            } catch (...) {
            }
            failedUuids.push_back(std::move(uuid));
        }
    });
    // With no failure, the answer is the reader's: false when it refused the document.
    if (!firstFailure) return read;
    std::string uuids;
    // Failures on keys "A" and "B" give "A, B".
    for (std::size_t i = 0; i < failedUuids.size(); ++i) uuids += (i == 0 ? "" : ", ") + failedUuids[i];
    const ErrorRecord& first = firstFailure->Record;
    // Keeps the first failure's number, source and kind. Its description becomes, for example,
    // "... (UUID: A, B)".
    Raise(first.Number, first.Source, first.Description + " (UUID: " + uuids + ")", firstFailure->Kind);
}

}  // namespace ovardx
