/*
 * Builds an open-addressing hash table over column names so that Find can look them up ignoring
 * ASCII case. slots_ holds positions into names_, with -1 marking an empty slot. Probing is
 * linear, and the table size is a power of two so that masking wraps the probe around.
 */
#include <cstdint>

#include "object_library/Text.h"
#include "ovardx/DatabaseConnection.h"

namespace ovardx {

RecordsetColumns::RecordsetColumns(std::vector<std::string> names) : names_(std::move(names)) {
    // At most half full, so a probe for an absent name ends soon.
    std::size_t size = 8;
    while (size < names_.size() * 2) size *= 2;
    slots_.assign(size, -1);
    const std::size_t mask = size - 1;
    for (std::size_t position = 0; position < names_.size(); ++position) {
        std::size_t slot = CaseBlindHash(names_[position]) & mask;
        bool taken = false;
        while (slots_[slot] >= 0 && !taken) {
            taken = EqualsNoCase(names_[static_cast<std::size_t>(slots_[slot])], names_[position]);
            if (!taken) slot = (slot + 1) & mask;
        }
        // A name equal to an earlier one, ignoring case, is not stored, so Find returns the first
        // position.
        if (!taken) slots_[slot] = static_cast<std::int32_t>(position);
    }
}

std::int32_t RecordsetColumns::Find(std::string_view name) const {
    const std::size_t mask = slots_.size() - 1;
    // The probe ends at an empty slot, and one always exists because the table is at most half
    // full.
    for (std::size_t slot = CaseBlindHash(name) & mask; slots_[slot] >= 0; slot = (slot + 1) & mask) {
        const std::int32_t position = slots_[slot];
        if (EqualsNoCase(names_[static_cast<std::size_t>(position)], name)) return position;
    }
    return -1;
}

}  // namespace ovardx
