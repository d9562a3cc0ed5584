#include "receive_bill/BillRecords.h"

#include <cstdint>
#include <iterator>

#include "object_library/ObjectLibraryGlobals.h"
#include "session/LocalizedText.h"
#include "session/ReferenceLookup.h"
#include "session/SqlText.h"

namespace ovardx {

namespace {

// The localized texts of a yes/no value.
struct YesNoTexts {
    std::string yes;
    std::string no;
};

Variant OrDefault(const Variant& value, Variant defaultValue) {
    return ObjectLibraryGlobals::NullToDefault(value, std::move(defaultValue));
}

// The greater-than-0 test of an optional id: null counts as 0.
bool IsPositive(const Variant& value) { return OrDefault(value, 0).ToDouble() > 0; }

// How a record's key is filled from the row.
enum class Fill {
    Value,                // the column as it stands
    ValueOr,              // the column, its default when null
    TextIfSet,            // the key only when the column holds a text that is not empty
    Reference,            // the referenced record of the id in the column
    ReferenceIfPositive,  // as Reference, only for an id greater than 0
    SettleName,           // the settlement's name (column), when the id in `other` is positive
    YesNo,                // the localized yes or no of the column
};

enum class Default { None, EmptyText, Zero };

struct BillField {
    Fill fill;
    const char* key;
    const char* column;
    const char* other = nullptr;  // the reference's kind; the settlement's id column
    Default byDefault = Default::None;
};

// The keys of a bill record in their order.
constexpr BillField kBillFields[] = {
    {Fill::ValueOr, "Number", "FNumber", nullptr, Default::EmptyText},
    {Fill::Value, "Year", "FYear"},
    {Fill::Value, "Period", "FPeriod"},
    {Fill::Value, "Date", "FDate"},
    {Fill::Value, "FincDate", "FFincDate"},
    {Fill::TextIfSet, "RPBank", "FRPBank"},
    {Fill::SettleName, "Settle", "FSettleName", "FSettle", Default::EmptyText},
    {Fill::Reference, "ReceiveCy", "FReceiveCyID", "Currency"},
    {Fill::ValueOr, "SettleDiscountFor", "FSettleDiscountFor", nullptr, Default::Zero},
    {Fill::ValueOr, "SettleDiscount", "FSettleDiscount", nullptr, Default::Zero},
    {Fill::TextIfSet, "SettleNo", "FSettleNo"},
    {Fill::ValueOr, "Amount", "FAmount", nullptr, Default::Zero},
    {Fill::ValueOr, "AmountFor", "FAmountFor", nullptr, Default::Zero},
    {Fill::TextIfSet, "ARNumber", "FARNumber"},
    {Fill::TextIfSet, "BillType", "FBillTypeName"},
    {Fill::TextIfSet, "Checker", "FCheckerName"},
    // The contract number and the contract id each under a key of their own.
    {Fill::TextIfSet, "ContractNo", "FContractNo"},
    {Fill::ValueOr, "ContractID", "FContractID", nullptr, Default::Zero},
    {Fill::Reference, "Currency", "FCurrencyID", "Currency"},
    {Fill::Value, "ExchangeRate", "FExchangeRate"},
    {Fill::ValueOr, "SettleAmount", "FSettleAmount", nullptr, Default::Zero},
    {Fill::ValueOr, "SettleAmountFor", "FSettleAmountFor", nullptr, Default::Zero},
    {Fill::ValueOr, "DiscountAmount", "FDiscountAmount", nullptr, Default::Zero},
    {Fill::ValueOr, "DiscountAmountFor", "FDiscountAmountFor", nullptr, Default::Zero},
    {Fill::ValueOr, "ReceiveAmount", "FReceiveAmount", nullptr, Default::Zero},
    {Fill::ValueOr, "ReceiveAmountFor", "FReceiveAmountFor", nullptr, Default::Zero},
    {Fill::Reference, "Customer", "FCustomer", "Item"},
    {Fill::ReferenceIfPositive, "Department", "FDepartment", "Item"},
    {Fill::ReferenceIfPositive, "Employee", "FEmployee", "Item"},
    {Fill::TextIfSet, "Explanation", "FExplanation"},
    {Fill::Reference, "SettleCy", "FSettleCyID", "Currency"},
    {Fill::YesNo, "MulCy", "FMulCy"},
    {Fill::ValueOr, "Preparer", "FPreparerName", nullptr, Default::EmptyText},
    {Fill::ValueOr, "UUID", "UUID", nullptr, Default::EmptyText},
};

constexpr std::size_t kBillKeys = std::size(kBillFields);

Variant DefaultValue(Default byDefault) {
    if (byDefault == Default::EmptyText) return Variant(std::string());
    return Variant(0);
}

// The page's columns, found once for all its rows: a column the page lacks
// is raised (error 3265) only when a row needs it, as a lookup by name would.
class BillColumns {
public:
    explicit BillColumns(const Recordset& page) : page_(page) {
        for (std::size_t i = 0; i < kBillKeys; ++i) {
            column_[i] = page.Columns()->Find(kBillFields[i].column);
            if (kBillFields[i].fill == Fill::SettleName) other_[i] = page.Columns()->Find(kBillFields[i].other);
        }
    }

    const Variant& Column(std::size_t field) const { return At(column_[field], kBillFields[field].column); }
    const Variant& Other(std::size_t field) const { return At(other_[field], kBillFields[field].other); }

private:
    const Variant& At(std::int32_t position, const char* name) const {
        return page_.ValueAt(position >= 0 ? position : page_.ColumnIndex(name));
    }

    const Recordset& page_;
    std::int32_t column_[kBillKeys] = {};
    std::int32_t other_[kBillKeys] = {};
};

std::shared_ptr<ValueDictionary> BuildBillRecord(const BillColumns& row, ReferenceCache& references,
                                                 const YesNoTexts& yesNo) {
    auto record = NewRecord();
    record->Reserve(kBillKeys);
    for (std::size_t i = 0; i < kBillKeys; ++i) {
        const BillField& field = kBillFields[i];
        switch (field.fill) {
            case Fill::Value: record->SetValue(field.key, row.Column(i)); break;
            case Fill::ValueOr:
                record->SetValue(field.key, OrDefault(row.Column(i), DefaultValue(field.byDefault)));
                break;
            case Fill::TextIfSet:
                if (const Variant& value = row.Column(i); !IsNullOrEmptyText(value)) record->SetValue(field.key, value);
                break;
            case Fill::Reference: references.Add(*record, row.Column(i).ToInt32(), field.key, field.other); break;
            case Fill::ReferenceIfPositive:
                if (const Variant& id = row.Column(i); IsPositive(id))
                    references.Add(*record, id.ToInt32(), field.key, field.other);
                break;
            case Fill::SettleName:
                if (IsPositive(row.Other(i)))
                    record->SetValue(field.key, OrDefault(row.Column(i), DefaultValue(field.byDefault)));
                break;
            case Fill::YesNo: record->SetValue(field.key, row.Column(i).ToBool() ? yesNo.yes : yesNo.no); break;
        }
    }
    return record;
}

}  // namespace

std::shared_ptr<ValueVector> BuildBillRecords(Recordset* page, DatabaseConnection& connection,
                                              const std::string& language) {
    auto list = NewList();
    if (page == nullptr) return list;
    const YesNoTexts yesNo{LoadLocalizedText("是", language), LoadLocalizedText("否", language)};
    ReferenceCache references(connection);
    if (!page->Bof()) page->MoveFirst();
    const BillColumns columns(*page);
    for (; !page->Eof(); page->MoveNext()) list->Add(BuildBillRecord(columns, references, yesNo));
    return list;
}

}  // namespace ovardx
