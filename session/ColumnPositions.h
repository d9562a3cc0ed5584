#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ovardx/DatabaseConnection.h"

namespace ovardx {

// The positions of a fixed list of columns in the recordsets a reader goes
// through, found again only when a recordset's columns are not the last
// one's: the recordsets of one prepared statement share theirs, so a reader
// of many rows, or of one statement run for many keys, finds each name once.
template <std::size_t N>
class ColumnPositions {
public:
    explicit ColumnPositions(const std::array<std::string_view, N>& names) : names_(names) {}

    // The value of column names[which] in rows' current row, read in place.
    // A column the recordset lacks raises error 3265, as a lookup by name does.
    const Variant& Value(const Recordset& rows, std::size_t which) {
        if (rows.Columns() != columns_) Find(rows);
        const std::int32_t position = positions_[which];
        return rows.ValueAt(position >= 0 ? position : rows.ColumnIndex(names_[which]));
    }

private:
    void Find(const Recordset& rows) {
        columns_ = rows.Columns();
        for (std::size_t i = 0; i < N; ++i) positions_[i] = columns_->Find(names_[i]);
    }

    std::array<std::string_view, N> names_;
    std::shared_ptr<const RecordsetColumns> columns_;
    std::array<std::int32_t, N> positions_{};
};

}  // namespace ovardx
