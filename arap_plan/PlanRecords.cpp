/*
 * Turns the rows of a page recordset into export records. Each column's role is found once from
 * its name. Every row is then walked column by column: plain values move into the record, and
 * customer and currency ids go to one ReferenceCache shared by the whole page.
 */
#include "arap_plan/PlanRecords.h"

#include <utility>
#include <vector>

#include "ovardx/ValueDictionary.h"
#include "session/ReferenceLookup.h"
#include "session/SqlText.h"

namespace ovardx {

namespace {

// What a page column becomes in a record, decided once per page.
enum class PlanColumn { Plain, Customer, Currency, ContractNo, ContractId };

// Names compare without regard to case, and any other column stays Plain.
PlanColumn RoleOf(std::string_view name) {
    if (EqualsIgnoreCase(name, "FCustomer")) return PlanColumn::Customer;
    if (EqualsIgnoreCase(name, "FCurrencyID")) return PlanColumn::Currency;
    if (EqualsIgnoreCase(name, "FContractNo")) return PlanColumn::ContractNo;
    if (EqualsIgnoreCase(name, "FContractID")) return PlanColumn::ContractId;
    return PlanColumn::Plain;
}

}  // namespace

std::shared_ptr<ValueVector> BuildPlanRecords(Recordset* page, DatabaseConnection& connection) {
    auto list = NewList();
    if (page == nullptr) return list;
    const std::vector<std::string>& names = page->ColumnNames();
    std::vector<PlanColumn> roles;
    roles.reserve(names.size());
    // roles[i] belongs to names[i], and the row loop indexes both with the same column.
    for (const std::string& name : names) roles.push_back(RoleOf(name));
    ReferenceCache references(connection);
    // The values move from the page's rows into the records.
    std::vector<std::vector<Variant>> rows = page->TakeRows();
    list->Reserve(rows.size());
    for (std::vector<Variant>& row : rows) {
        auto record = NewRecord();
        record->Reserve(names.size());
        for (std::size_t column = 0; column < names.size(); ++column) {
            // Each row must hold one value per column name. The value is moved out, so it is not
            // read again.
            Variant& value = row[column];
            const std::string& name = names[column];
            switch (roles[column]) {
                // Ids are read as 32-bit integers, and the record gets the fields FCustomer and
                // FCurrency, not the column names.
                case PlanColumn::Customer: references.Add(*record, value.ToInt32(), "FCustomer", "Item"); break;
                case PlanColumn::Currency: references.Add(*record, value.ToInt32(), "FCurrency", "Currency"); break;
                case PlanColumn::ContractNo:
                    if (!IsNullOrEmptyText(value)) record->SetValue(name, std::move(value));
                    break;
                case PlanColumn::ContractId:
                    // A null or empty contract id, as the left join gives for an unmatched number,
                    // becomes the text "0".
                    record->SetValue(name, IsNullOrEmptyText(value) ? Variant("0") : std::move(value));
                    break;
                case PlanColumn::Plain: record->SetValue(name, std::move(value)); break;
            }
        }
        list->Add(std::move(record));
    }
    return list;
}

}  // namespace ovardx
