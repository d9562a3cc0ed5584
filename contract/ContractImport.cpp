/*
 * Turns each contract of an XML document into a header record, entry lines and receipt schemes,
 * with customer, department, employee, currency, item and unit references resolved to ids, and
 * hands them to a contract component created by ProgID for each save. ImportContractDocument reads
 * the items one at a time and calls ImportContract for each. ImportContract first looks for an
 * existing contract, by UUID or by number, to choose between new, update and skip. In a trial,
 * each outcome is recorded in a ContractImportCheck, refusals for Input or NotFound are noted
 * while the loop goes on, and contracts saved as new are remembered by FRP and number.
 */
#include "contract/ContractImport.h"

#include <string_view>

#include "contract/ReferenceResolution.h"
#include "object_library/ObjectLibraryGlobals.h"
#include "object_library/Text.h"
#include "ovardx/BusinessComponents.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/Error.h"
#include "ovardx/MessageHook.h"
#include "ovardx/TrialRun.h"
#include "session/ErrorText.h"
#include "session/LocalizedText.h"
#include "session/SqlText.h"
#include "session/XmlBridge.h"

namespace ovardx::contracts {

namespace {

// The error number Divide raises.
constexpr std::int32_t kDivisionByZero = 11;
constexpr const char* kImportSource = "OVArDataExchange.clsContract.Import";

// Arithmetic of the run time: a null operand gives null; numeric text
// counts as its number.
Variant Multiply(const Variant& a, const Variant& b) {
    // Multiply(null, 3) is null; Multiply("2", 3) is 6.
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    return Variant(a.ToDouble() * b.ToDouble());
}

Variant Divide(const Variant& a, const Variant& b) {
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    // A null divisor has already answered null above; only a numeric zero raises.
    const double divisor = b.ToDouble();
    // The operands come from the document (a tax rate of -100, say).
    if (divisor == 0) Raise(kDivisionByZero, kRuntimeSource, "Division by zero", FailureKind::Input);
    return Variant(a.ToDouble() / divisor);
}

// Add(1, null) is null, so a missing rate makes every value derived from it null.
Variant Add(double a, const Variant& b) { return b.IsNull() ? Variant::Null() : Variant(a + b.ToDouble()); }
Variant Subtract(double a, const Variant& b) { return b.IsNull() ? Variant::Null() : Variant(a - b.ToDouble()); }

// "yyyy-mm-dd" of a date value or date text.
std::string DateText(const Variant& value) { return value.ToDate().DateText(); }

// The record stored under key, such as the Customer element of a contract.
const ValueDictionary& ReferenceOf(const ValueDictionary& record, std::string_view key) {
    return *record.GetValue(key).AsRecord();
}

// Resolves the references of one contract and notes those that match no row.
class ContractReferences {
public:
    // Holds the resolver by reference: the resolver must outlive this object.
    explicit ContractReferences(ReferenceResolver& resolve) : resolve_(resolve) {}

    // Answers the resolved id, or 0 when no row matches. field is the name shown in the report,
    // such as "Customer" or "Body[2].Item".
    std::int32_t operator()(const ValueDictionary& record, std::string_view key, std::string field,
                            std::string_view itemClassName, std::int32_t itemClassId) {
        const ValueDictionary& reference = ReferenceOf(record, key);
        const std::int32_t id = resolve_(reference, itemClassName, itemClassId);
        // A miss is noted and 0 is still answered, so the record is built with id 0 and the caller
        // decides whether to refuse it.
        if (id == 0) {
            // The resolver has read these already: they are there and not null.
            misses_.push_back(ContractReferenceMiss{
                std::move(field), reference.GetValue("Number").ToText(), reference.GetValue("Name").ToText(),
                ObjectLibraryGlobals::NullToDefault(reference.GetValueOr("UUID", ""), "").ToText()});
        }
        return id;
    }

    // Misses in the order the references were resolved: header first, then each entry line.
    const std::vector<ContractReferenceMiss>& Misses() const { return misses_; }

private:
    ReferenceResolver& resolve_;
    std::vector<ContractReferenceMiss> misses_;
};

// The refusal of a contract whose references do not all resolve.
[[noreturn]] void RefuseUnresolved(std::int16_t frp, const std::string& contractNo,
                                   const std::vector<ContractReferenceMiss>& misses) {
    std::string detail;
    for (const ContractReferenceMiss& miss : misses) {
        // Misses are joined by "; ", for example "Customer Number='C1' Name='A'; Body[2].Item
        // Number='P9' Name='B'".
        detail += detail.empty() ? "" : "; ";
        detail += miss.strField + " Number='" + miss.strNumber + "' Name='" + miss.strName + "'";
        // The UUID is shown only when the reference had one.
        if (!miss.strUUID.empty()) detail += " UUID='" + miss.strUUID + "'";
    }
    // Input kind, so a validation run records this as the contract's refusal and goes on to the
    // next.
    Raise(errnum::kApplicationError, kImportSource,
          LoadLocalizedText("合同引用的资料不存在", "chs") + " (ContractNo '" + contractNo + "', FRP " +
              std::to_string(frp) + "): " + detail,
          FailureKind::Input);
}

std::int32_t FindExistingContract(DatabaseConnection& connection, const ValueDictionary& record, std::int16_t frp,
                                  const std::string& contractNo, bool checkByUuid) {
    std::int32_t id = 0;
    // The UUID is tried only when checkByUuid is on and the record has the key. A UUID that
    // matches nothing falls back to the number lookup below.
    if (checkByUuid && record.HasKey("UUID")) {
        const std::string uuid = ObjectLibraryGlobals::NullToDefault(record.GetValue("UUID"), "").ToText();
        // A blank UUID (the export writes <UUID/> for none) names no contract.
        if (!IsBlank(uuid)) id = FindContractByUUID(connection, std::string(TrimBlanks(uuid)));
    }
    // Reached also when the UUID lookup found nothing, so a contract is found by FRP and number
    // either way.
    if (id == 0) id = FindContractByNumber(connection, frp, contractNo);
    return id;
}

std::shared_ptr<ValueDictionary> HeaderRecord(ContractReferences& resolve, const ValueDictionary& record,
                                              std::int16_t frp, const Variant& contractNo, std::int32_t contractId,
                                              const ContractImportSettings& settings) {
    auto header = NewRecord();
    header->Reserve(17);  // the keys set below, at most
    header->SetValue("FRP", frp);
    // FRP 1 gives contract type 1; any other FRP gives 2.
    header->SetValue("FContractTypeID", static_cast<std::int16_t>(frp == 1 ? 1 : 2));
    header->SetValue("FContractNo", contractNo);
    header->SetValue("FContractName", record.GetValue("ContractName"));
    // Each reference is resolved with its class name and id: Customer "Item" 1, Department 2,
    // Employee 3, Currency "Currency" 0.
    header->SetValue("FCustomer", resolve(record, "Customer", "Customer", "Item", 1));
    // Department and employee are optional and set only when given. Customer and currency are
    // always resolved, so their misses are always reported.
    if (record.HasKey("Department"))
        header->SetValue("FDepartment", resolve(record, "Department", "Department", "Item", 2));
    if (record.HasKey("Employee"))
        header->SetValue("FEmployee", resolve(record, "Employee", "Employee", "Item", 3));
    header->SetValue("FCurrencyID", resolve(record, "Currency", "Currency", "Currency", 0));
    // Defaults for a document that leaves them out: exchange rate 1, total 0, blank texts.
    header->SetValue("FExchangeRate", record.GetValueOr("ExchangeRate", 1));
    header->SetValue("FTotalAmountFor", record.GetValueOr("TotalAmountFor", 0));
    header->SetValue("FReceiveAmountFor", static_cast<std::int16_t>(0));
    header->SetValue("FExplanation", record.GetValueOr("Explanation", ""));
    header->SetValue("FDate", DateText(record.GetValue("Date")));
    header->SetValue("FText", record.GetValueOr("Content", ""));
    header->SetValue("FCashDiscount", "");
    // 0 for a new contract, the found id for an update; the retry on a duplicate replaces it.
    header->SetValue("FContractID", contractId);
    header->SetValue("FSystemType", settings.systemType);
    return header;
}

// The value under key, or what compute answers when the record has none.
template <class Compute>
Variant GivenOr(const ValueDictionary& record, std::string_view key, Compute compute) {
    // compute runs only when the key is missing, so a value given in the document is kept even
    // when the others disagree with it.
    return record.HasKey(key) ? record.GetValue(key) : compute();
}

// One entry line; amounts the document leaves out are computed from the
// values already set on the line (rates there are percentages).
std::shared_ptr<ValueDictionary> EntryRecord(ContractReferences& resolve, const ValueDictionary& entry,
                                             std::size_t number) {
    // Entries are numbered from 1: the first line's item miss is reported as "Body[1].Item".
    const std::string where = "Body[" + std::to_string(number) + "].";
    auto line = NewRecord();
    line->Reserve(12);  // the keys set below
    // Products resolve with class "Item" and id 4, units with "MeasureUnit" and 0.
    line->SetValue("FProductID", resolve(entry, "Item", where + "Item", "Item", 4));
    line->SetValue("FUnitID", resolve(entry, "MeasureUnit", where + "MeasureUnit", "MeasureUnit", 0));
    const Variant quantity = entry.GetValue("Quantity");
    line->SetValue("FQuantity", quantity);
    const Variant taxPrice = entry.GetValueOr("TaxPriceFor", 0);
    line->SetValue("FTaxPriceFor", taxPrice);
    const Variant taxRate = Divide(entry.GetValue("TaxRate"), 100);
    line->SetValue("FTaxRate", taxRate);
    line->SetValue("FExplanation", entry.GetValueOr("Explanation", ""));
    const Variant discountRate = Divide(entry.GetValueOr("DiscountRate", 0), 100);
    line->SetValue("FBusinessDiscountRate", discountRate);

    // The values that are left out are derived in order: price from tax price and rate, gross as
    // price times quantity, amount from gross less discount, tax and amount with tax from amount,
    // and discount from gross. A given value feeds the steps after it.
    const Variant price =
        GivenOr(entry, "PriceFor", [&] { return Divide(taxPrice, Add(1, Divide(taxRate, 100))); });
    line->SetValue("FPriceFor", price);
    const Variant gross = Multiply(price, quantity);
    const Variant amount =
        GivenOr(entry, "AmountFor", [&] { return Multiply(gross, Subtract(1, Divide(discountRate, 100))); });
    line->SetValue("FAmountFor", amount);
    line->SetValue("FTaxFor", GivenOr(entry, "TaxFor", [&] { return Divide(Multiply(amount, taxRate), 100); }));
    line->SetValue("FAmountIncludeTaxFor", GivenOr(entry, "AmountIncludeTaxFor", [&] {
                       return Multiply(amount, Add(1, Divide(taxRate, 100)));
                   }));
    line->SetValue("FBusinessDiscountFor", GivenOr(entry, "BusinessDiscountFor", [&] {
                       return Divide(Multiply(gross, discountRate), 100);
                   }));
    return line;
}

// Each scheme line takes the header's resolved currency id and exchange rate, not values of its
// own.
std::shared_ptr<ValueDictionary> SchemeRecord(const ValueDictionary& scheme, const Variant& currency,
                                              const Variant& exchangeRate) {
    auto line = NewRecord();
    line->Reserve(4);  // the keys set below
    line->SetValue("FReceiveDate", DateText(scheme.GetValue("Date")));
    line->SetValue("FAmountFor", scheme.GetValue("AmountFor"));
    line->SetValue("FCurrencyID", currency);
    line->SetValue("FExchangeRate", exchangeRate);
    return line;
}

// One call of the contract component, created for it and released after it.
// In a trial only a component that takes part in trial runs is called: any
// other would keep what it writes.
std::int32_t SaveContract(std::string& strPropsString, std::shared_ptr<ValueDictionary>& header,
                          std::shared_ptr<ValueVector>& schemes, std::shared_ptr<ValueVector>& entries,
                          bool inTrial) {
    // A real import run from a hook inside a trial would be rolled back
    // with the trial while it reports contracts saved.
    if (!inTrial && TrialRunOpen())
        Raise(errnum::kApplicationError, kImportSource, "an import cannot save inside a trial run on its thread",
              FailureKind::Internal);
    // A fresh component for each save, released when updater goes out of scope after Save.
    auto updater = ComponentRegistry::Create<ContractUpdater>(kContractUpdaterProgId);
    if (inTrial && !updater->JoinsTrialRuns())
        Raise(errnum::kApplicationError, kImportSource,
              std::string("the contract component \"") + kContractUpdaterProgId +
                  "\" cannot take part in a trial run: nothing can be validated without saving",
              FailureKind::Internal);
    // The component's answer, as an int32, is the id of the saved contract.
    return updater->Save(strPropsString, header, schemes, entries).ToInt32();
}

// The list under key, or none when the record does not have the key.
std::shared_ptr<ValueVector> ListOf(const ValueDictionary& record, std::string_view key) {
    // Body and Plan are optional; a missing key means no lines of that kind.
    return record.HasKey(key) ? record.GetValue(key).AsList() : nullptr;
}

}  // namespace

std::int32_t ImportContract(DatabaseConnection& connection, ReferenceResolver& resolve, std::string& strPropsString,
                            const ValueDictionary& record, const ContractImportSettings& settings,
                            ContractTrial* trial, ContractImportCheck* check) {
    const std::int16_t frp = record.GetValue("FRP").ToInt16();
    const Variant contractNo = record.GetValue("ContractNo");
    const std::string number = contractNo.ToText();
    // Filled before anything can throw, so even a refused contract is reported with its FRP and
    // number.
    if (check != nullptr) {
        check->iRP = frp;
        check->strContractNo = number;
    }
    std::int32_t id = FindExistingContract(connection, record, frp, number, settings.checkByUuid);
    // A blank number is never looked up among the contracts saved in the trial.
    if (id == 0 && trial != nullptr && !number.empty()) {
        // Saved as new earlier in this trial, which the library's own
        // connection cannot see: a real import would find it here.
        if (auto saved = trial->savedNew.find({frp, number}); saved != trial->savedNew.end()) id = saved->second;
    }
    if (check != nullptr) {
        // Skip when the contract exists and only new ones are added, Update when it exists, New
        // when it does not.
        check->lContractID = id > 0 ? id : 0;
        check->outcome = id > 0 ? (settings.addNewOnly ? ContractImportCheck::Outcome::Skip
                                                       : ContractImportCheck::Outcome::Update)
                                : ContractImportCheck::Outcome::New;
    }
    // A skipped contract returns its existing id before any reference is resolved, so it reports
    // no misses and saves nothing.
    if (id > 0 && settings.addNewOnly) return id;

    ContractReferences references(resolve);
    auto header = HeaderRecord(references, record, frp, contractNo, id, settings);
    auto entries = NewList();
    if (auto body = ListOf(record, "Body")) {
        entries->Reserve(static_cast<std::size_t>(body->Count()));
        // Numbered as count + 1 before each Add, giving 1, 2, 3 and so on.
        for (const Variant& item : *body)
            entries->Add(EntryRecord(references, *item.AsRecord(), static_cast<std::size_t>(entries->Count()) + 1));
    }
    auto schemes = NewList();
    if (auto plan = ListOf(record, "Plan")) {
        // Read from the header after resolution, so an unresolved currency carries 0 into every
        // scheme line.
        const Variant currency = header->GetValue("FCurrencyID");
        const Variant exchangeRate = header->GetValue("FExchangeRate");
        schemes->Reserve(static_cast<std::size_t>(plan->Count()));
        for (const Variant& item : *plan) schemes->Add(SchemeRecord(*item.AsRecord(), currency, exchangeRate));
    }
    // Recorded before the refusal below, so a validation report lists the misses of a refused
    // contract.
    if (check != nullptr) {
        check->unresolved = references.Misses();
        check->lEntries = static_cast<std::int32_t>(entries->Count());
        check->lSchemes = static_cast<std::int32_t>(schemes->Count());
    }
    // With requireReferences off, a contract is saved with 0 for the ids that did not resolve.
    if (settings.requireReferences && !references.Misses().empty())
        RefuseUnresolved(frp, number, references.Misses());

    std::int32_t saved = 0;
    try {
        saved = SaveContract(strPropsString, header, schemes, entries, trial != nullptr);
    } catch (const Error& error) {
        // Another import saved a contract of this number after the lookup
        // above: it is now the existing contract, to skip or update.
        if (id != 0 || error.record().Number != kIntegrityViolation) throw;
        const std::int32_t existing = FindExistingContract(connection, record, frp, number, settings.checkByUuid);
        // No contract is found on the second lookup either, so the violation had another cause and
        // is thrown.
        if (existing <= 0) throw;
        if (check != nullptr) {
            check->lContractID = existing;
            check->outcome = settings.addNewOnly ? ContractImportCheck::Outcome::Skip
                                                 : ContractImportCheck::Outcome::Update;
        }
        if (settings.addNewOnly) return existing;
        header->SetValue("FContractID", existing);
        // Saved once more as an update of the contract found; a second failure propagates.
        return SaveContract(strPropsString, header, schemes, entries, trial != nullptr);
    }
    // Remembered only when the contract was new and has a number, so a later contract with the
    // same FRP and number in this document counts as existing.
    if (trial != nullptr && id == 0 && !number.empty()) trial->savedNew.emplace(std::pair{frp, number}, saved);
    return saved;
}

namespace {

// A refusal of one contract for what the document holds, as a validate-only
// import reports it and moves on.
bool RefusesOnlyTheContract(FailureKind kind) { return kind == FailureKind::Input || kind == FailureKind::NotFound; }

}  // namespace

bool ImportContractDocument(DatabaseConnection& connection, std::string& strPropsString, const std::string& xml,
                            const std::string& schemaPath, std::string& errorText,
                            const ContractImportSettings& settings, const ContractProgress& progress,
                            ContractTrial* trial) {
    // One resolver serves every contract of the document.
    ReferenceResolver resolve(connection, settings.checkByUuid);
    // Counts the items read so far, so progress and lRecord start at 1.
    std::int32_t done = 0;
    return ReadXmlItems(xml, schemaPath, "Contract", errorText, [&](const Variant& item, std::int32_t total) {
        ++done;
        // Outside a trial, any error thrown by a contract ends the whole import.
        if (trial == nullptr) {
            ImportContract(connection, resolve, strPropsString, *item.AsRecord(), settings);
            // Lets the message hook run between contracts; a hook that answers nonzero raises the
            // user interrupt here.
            ProcessPendingMessages();
            // Progress is reported only on this path; a trial run calls no progress callback.
            if (progress) progress(done, total);
            return;
        }
        ContractImportCheck check;
        check.lRecord = done;
        try {
            ImportContract(connection, resolve, strPropsString, *item.AsRecord(), settings, trial, &check);
        } catch (const Error& error) {
            if (!RefusesOnlyTheContract(error.kind())) throw;
            // The contract id is reset because a refused contract is not saved, even when it was
            // found as existing.
            check.outcome = ContractImportCheck::Outcome::Refused;
            check.lContractID = 0;
            // The error text is built in "chs".
            check.strError = BuildErrorText(error.record(), "chs");
        }
        // Every contract of a trial gets a check, refused or not, in document order.
        trial->checks.push_back(std::move(check));
        ProcessPendingMessages();
    });
}

}  // namespace ovardx::contracts
