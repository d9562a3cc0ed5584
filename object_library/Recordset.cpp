/*
 * Holds a fully fetched result as column names plus rows of Variants, with a cursor, position_,
 * into the rows. Lookups by name go through the shared RecordsetColumns table, which ignores ASCII
 * case. Lookups by position are range-checked. Both then read the current row, which raises
 * kNoCurrentRecord when the cursor is at BOF or EOF.
 */
#include "ovardx/DatabaseConnection.h"

#include "ovardx/Error.h"
#include "ovardx/ValueDictionary.h"

namespace ovardx {

Recordset::Recordset(std::vector<std::string> columns, std::vector<std::vector<Variant>> rows)
    : columns_(std::make_shared<const RecordsetColumns>(std::move(columns))), rows_(std::move(rows)) {}

// A null columns pointer is replaced by an empty column set, so columns_ is never null after
// either constructor.
Recordset::Recordset(std::shared_ptr<const RecordsetColumns> columns, std::vector<std::vector<Variant>> rows)
    : columns_(columns ? std::move(columns) : std::make_shared<const RecordsetColumns>(std::vector<std::string>())),
      rows_(std::move(rows)) {}

std::int32_t Recordset::ColumnIndex(std::string_view name) const {
    const std::int32_t index = columns_->Find(name);
    // An unknown name raises kItemNotFound rather than returning a sentinel.
    if (index < 0) RaiseRuntime(errnum::kItemNotFound, "no field '" + std::string(name) + "'");
    return index;
}

const std::vector<Variant>& Recordset::CurrentRow() const {
    if (Bof() || Eof()) RaiseRuntime(errnum::kNoCurrentRecord);
    return rows_[static_cast<std::size_t>(position_)];
}

Field Recordset::Item(std::string_view name) const {
    std::int32_t index = ColumnIndex(name);
    // The returned name is the stored spelling, which may differ in case from the caller's.
    return Field{columns_->Names()[index], CurrentRow()[index]};
}

Variant Recordset::Value(std::string_view name) const {
    const std::int32_t index = ColumnIndex(name);
    return CurrentRow()[index];
}

const Variant& Recordset::ValueAt(std::int32_t position) const {
    if (position < 0 || position >= FieldCount())
        RaiseRuntime(errnum::kItemNotFound, "no field at position " + std::to_string(position));
    return CurrentRow()[position];
}

Field Recordset::Item(std::int32_t position) const {
    const Variant& value = ValueAt(position);
    return Field{columns_->Names()[position], value};
}

std::vector<std::vector<Variant>> Recordset::TakeRows() {
    // Moving out leaves rows_ unspecified, so it is cleared and the cursor reset to give a known
    // empty state.
    std::vector<std::vector<Variant>> rows = std::move(rows_);
    rows_.clear();
    position_ = 0;
    return rows;
}

void Recordset::MoveNext() {
    // Stepping past the last row reaches EOF; calling again from there raises.
    if (Eof()) RaiseRuntime(errnum::kNoCurrentRecord);
    ++position_;
}

void Recordset::Close() {
    rows_.clear();
    position_ = 0;
}

}  // namespace ovardx
