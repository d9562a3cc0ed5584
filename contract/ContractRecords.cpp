/*
 * Turns a page of contract rows into nested record dictionaries. ContractRecord builds each
 * contract's header from the page row. AddLines then runs the entry and collection plan statements
 * keyed on that row's FContractID and attaches their rows under "Body" and "Plan". One
 * ReferenceCache and one PageColumns serve every row of a single BuildContractRecords call, so
 * references and column positions are shared across the page. Pending messages and progress follow
 * each finished contract.
 */
#include "contract/ContractRecords.h"

#include <array>
#include <string_view>

#include "contract/ContractStatements.h"
#include "object_library/ObjectLibraryGlobals.h"
#include "ovardx/DateTime.h"
#include "ovardx/MessageHook.h"
#include "session/ColumnPositions.h"
#include "session/OpenConnection.h"
#include "session/ReferenceLookup.h"

namespace ovardx::contracts {

namespace {

Variant NullTo(const Variant& value, Variant defaultValue) {
    return ObjectLibraryGlobals::NullToDefault(value, std::move(defaultValue));
}

// Rates travel as percentages times 100; a null stays null.
Variant Times100(const Variant& value) {
    if (value.IsNull()) return value;
    if (value.kind() == Variant::Kind::Integer) return Variant(value.ToInt64() * 100);
    return Variant(value.ToDouble() * 100);
}

// The optional department or employee: a null, 0 or negative id has none.
void AddOptionalItem(ReferenceCache& references, ValueDictionary& record, const Variant& id, std::string_view key) {
    // NullTo turns a null id into 0, so null, 0 and negative ids all fail the test. id.ToInt32 is
    // only reached for a positive id.
    if (NullTo(id, 0).ToDouble() > 0) references.Add(record, id.ToInt32(), key, "Item");
}

// The columns a contract record is made of, in the page's rows.
enum ContractColumn : std::size_t {
    // The order must match kContractColumnNames entry for entry, because each enumerator indexes
    // that array. kCheckerId reads the FXItemID column, and kContractColumns is the count that
    // sizes the array.
    kFrp, kContractNo, kContractTypeName, kUuid, kContractName, kDate, kCustomer, kCurrencyId, kExchangeRate,
    kTotalAmountFor, kDepartment, kEmployee, kExplanation, kText, kCheckerId, kCheckerName, kStatus, kContractId,
    kContractColumns
};
constexpr std::array<std::string_view, kContractColumns> kContractColumnNames = {
    "FRP", "FContractNo", "FContractTypeName", "UUID", "FContractName", "FDate", "FCustomer", "FCurrencyID",
    "FExchangeRate", "FTotalAmountFor", "FDepartment", "FEmployee", "FExplanation", "FText", "FXItemID",
    "FCheckerName", "FStatus", "FContractID"};

enum EntryColumn : std::size_t {
    kProductId, kUnitId, kDiscountRate, kQuantity, kPriceFor, kTaxPriceFor, kTaxRate, kDiscountFor, kAmountFor,
    kTaxFor, kAmountIncludeTaxFor, kEntryExplanation, kEntryColumns
};
constexpr std::array<std::string_view, kEntryColumns> kEntryColumnNames = {
    "FProductID", "FUnitID", "FBusinessDiscountRate", "FQuantity", "FPriceFor", "FTaxPriceFor", "FTaxRate",
    "FBusinessDiscountFor", "FAmountFor", "FTaxFor", "FAmountIncludeTaxFor", "FExplanation"};

enum SchemeColumn : std::size_t { kReceiveDate, kSchemeAmountFor, kSchemeColumns };
constexpr std::array<std::string_view, kSchemeColumns> kSchemeColumnNames = {"FReceiveDate", "FAmountFor"};

// The most keys a contract record (its lines included) and an entry record hold.
constexpr std::size_t kContractKeys = 18;
constexpr std::size_t kEntryKeys = 12;

// The positions of every column the records read, kept for a whole page.
struct PageColumns {
    ColumnPositions<kContractColumns> contract{kContractColumnNames};
    ColumnPositions<kEntryColumns> entry{kEntryColumnNames};
    ColumnPositions<kSchemeColumns> scheme{kSchemeColumnNames};
};

std::shared_ptr<ValueDictionary> ContractRecord(ReferenceCache& references, const Recordset& row,
                                                ColumnPositions<kContractColumns>& columns) {
    // Every header field is read through the shared ColumnPositions of the page's contract
    // columns.
    const auto value = [&](ContractColumn column) -> const Variant& { return columns.Value(row, column); };
    auto record = NewRecord();
    record->Reserve(kContractKeys);
    // Any nonzero side becomes 1, so an FRP of 2 is stored as 1 and 0 stays 0. The value is held
    // as int16.
    record->SetValue("FRP", static_cast<std::int16_t>(value(kFrp).ToDouble() != 0 ? 1 : 0));
    record->SetValue("ContractNo", value(kContractNo));
    if (const Variant& type = value(kContractTypeName); !type.IsNull()) record->SetValue("ContractType", type);
    // A null UUID becomes empty text, so the key is always present.
    record->SetValue("UUID", NullTo(value(kUuid), ""));
    record->SetValue("ContractName", value(kContractName));
    const Variant& date = value(kDate);
    // A row without FDate takes the current moment, and either way the record holds the date as
    // text.
    record->SetValue("Date", (date.IsNull() ? DateTime::Now() : date.ToDate()).DateText());
    // Customer and currency are always added, unlike the optional department and employee below.
    references.Add(*record, value(kCustomer).ToInt32(), "Customer", "Item");
    references.Add(*record, value(kCurrencyId).ToInt32(), "Currency", "Currency");
    record->SetValue("ExchangeRate", value(kExchangeRate));
    record->SetValue("TotalAmountFor", value(kTotalAmountFor));
    AddOptionalItem(references, *record, value(kDepartment), "Department");
    AddOptionalItem(references, *record, value(kEmployee), "Employee");
    if (const Variant& text = value(kExplanation); !text.IsNull()) record->SetValue("Explanation", text);
    if (const Variant& text = value(kText); !text.IsNull()) record->SetValue("Content", text);
    // The checker name from the joined t_user row is stored only when FXItemID is positive.
    if (NullTo(value(kCheckerId), 0).ToDouble() > 0) record->SetValue("Checker", value(kCheckerName));
    record->SetValue("Status", ContractStatusText(value(kStatus)));
    return record;
}

std::shared_ptr<ValueDictionary> EntryRecord(ReferenceCache& references, const Recordset& row,
                                             PageColumns& columns) {
    // Reads the entry columns through the page-wide PageColumns, so all entry rows of all
    // contracts share the same positions.
    const auto value = [&](EntryColumn column) -> const Variant& { return columns.entry.Value(row, column); };
    auto entry = NewRecord();
    entry->Reserve(kEntryKeys);
    references.Add(*entry, value(kProductId).ToInt32(), "Item", "Item");
    references.Add(*entry, value(kUnitId).ToInt32(), "MeasureUnit", "MeasureUnit");
    // A null discount rate becomes 0 before scaling, while a null TaxRate below stays null.
    entry->SetValue("DiscountRate", Times100(NullTo(value(kDiscountRate), 0)));
    entry->SetValue("Quantity", value(kQuantity));
    entry->SetValue("PriceFor", value(kPriceFor));
    entry->SetValue("TaxPriceFor", value(kTaxPriceFor));
    entry->SetValue("TaxRate", Times100(value(kTaxRate)));
    // A null business discount amount is stored as 0.
    entry->SetValue("BusinessDiscountFor", NullTo(value(kDiscountFor), 0));
    entry->SetValue("AmountFor", value(kAmountFor));
    entry->SetValue("TaxFor", value(kTaxFor));
    entry->SetValue("AmountIncludeTaxFor", value(kAmountIncludeTaxFor));
    if (const Variant& text = value(kEntryExplanation); !text.IsNull()) entry->SetValue("Explanation", text);
    return entry;
}

// Takes the unused ReferenceCache so that it matches the signature AddLines calls for every kind
// of line.
std::shared_ptr<ValueDictionary> SchemeRecord(ReferenceCache&, const Recordset& row, PageColumns& columns) {
    auto scheme = NewRecord();
    scheme->Reserve(2);
    scheme->SetValue("Date", columns.scheme.Value(row, kReceiveDate));
    scheme->SetValue("AmountFor", columns.scheme.Value(row, kSchemeAmountFor));
    return scheme;
}

// Runs the query and stores one record per row under key; nothing when no row.
template <class MakeRecord>
void AddLines(DatabaseConnection& connection, ReferenceCache& references, const Query& query, ValueDictionary& record,
              std::string_view key, PageColumns& columns, MakeRecord makeRecord) {
    auto rows = OpenRecordset(connection, query);
    // Checking both Bof and Eof means an empty result adds no key at all, so the record has no
    // empty "Body" or "Plan".
    if (!rows->Bof() && !rows->Eof()) {
        auto lines = NewList();
        // RecordCount is used only as a reservation hint for the list.
        lines->Reserve(static_cast<std::size_t>(rows->RecordCount()));
        for (; !rows->Eof(); rows->MoveNext()) lines->Add(makeRecord(references, *rows, columns));
        record.SetObject(key, lines);
    }
    // The recordset is closed whether or not it held rows.
    rows->Close();
}

}  // namespace

// A null status counts as closed.
const char* ContractStatusText(const Variant& status) {
    if (status.IsNull()) return "Closed";
    // The comparison runs on the double value, so 1.0 gives "Approved", while 0.5 or 2 give
    // "Closed".
    const double value = status.ToDouble();
    if (value == 0) return "UnApproved";
    if (value == 1) return "Approved";
    return "Closed";
}

std::shared_ptr<ValueVector> BuildContractRecords(DatabaseConnection& connection, Recordset* page,
                                                  const ContractProgress& progress) {
    auto list = NewList();
    // A null page gives an empty list without touching the connection.
    if (!page) return list;
    ReferenceCache references(connection);
    PageColumns columns;
    list->Reserve(static_cast<std::size_t>(page->RecordCount()));
    std::int32_t done = 0;
    while (!page->Eof()) {
        auto record = ContractRecord(references, *page, columns.contract);
        // The contract id must be read before MoveNext, while the cursor still sits on this row.
        const std::int32_t contractId = columns.contract.Value(*page, kContractId).ToInt32();
        AddLines(connection, references, ContractEntriesStatement(contractId), *record, "Body", columns, EntryRecord);
        AddLines(connection, references, ContractSchemesStatement(contractId), *record, "Plan", columns, SchemeRecord);
        list->Add(record);
        page->MoveNext();
        ProcessPendingMessages();
        // The count is pre-incremented, so the first call reports 1. The total is read again from
        // the page on each call.
        if (progress) progress(++done, page->RecordCount());
    }
    return list;
}

}  // namespace ovardx::contracts
