/*
 * Stores key/value pairs in insertion order, matching keys without regard to ASCII case.
 * keyHashes_ runs parallel to entries_ and holds each key's CaseBlindHash, so a lookup compares
 * the hash before the full text. SetValue keeps the two vectors in step. Every lookup is a linear
 * scan.
 */
#include "ovardx/ValueDictionary.h"

#include "object_library/Text.h"
#include "ovardx/Error.h"

namespace ovardx {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

const ValueDictionary::Entry* ValueDictionary::Find(std::string_view key, std::uint32_t hash) const {
    for (std::size_t i = 0; i < keyHashes_.size(); ++i)
        if (keyHashes_[i] == hash && EqualsNoCase(entries_[i].first, key)) return &entries_[i];
    return nullptr;
}

const ValueDictionary::Entry* ValueDictionary::Find(std::string_view key) const {
    return Find(key, CaseBlindHash(key));
}

Variant ValueDictionary::GetValue(std::string_view key) const {
    if (const Entry* entry = Find(key)) return entry->second;
    // A missing key raises kInvalidProcedureCall; GetValueOr is the form that returns a default
    // instead.
    RaiseRuntime(errnum::kInvalidProcedureCall, "the record has no key '" + std::string(key) + "'");
}

void ValueDictionary::SetValue(std::string_view key, Variant value) {
    const std::uint32_t hash = CaseBlindHash(key);
    if (const Entry* entry = Find(key, hash)) {
        // Find returns a const pointer into this object's own entries_, and this method is
        // non-const, so the entry is written through it. The stored key keeps its first spelling.
        const_cast<Entry*>(entry)->second = std::move(value);
        return;
    }
    entries_.emplace_back(std::string(key), std::move(value));
    keyHashes_.push_back(hash);
}

void ValueDictionary::SetObject(std::string_view key, std::shared_ptr<ValueDictionary> record) {
    SetValue(key, Variant(std::move(record)));
}

void ValueDictionary::SetObject(std::string_view key, std::shared_ptr<ValueVector> list) {
    SetValue(key, Variant(std::move(list)));
}

bool ValueDictionary::HasKey(std::string_view key) const { return Find(key) != nullptr; }

Variant ValueDictionary::GetValueOr(std::string_view key, Variant defaultValue) const {
    if (const Entry* entry = Find(key)) return entry->second;
    return defaultValue;
}

// Compares entries in order, key text included, so keys that differ only in case or order make two
// dictionaries unequal.
bool operator==(const ValueDictionary& a, const ValueDictionary& b) { return a.entries_ == b.entries_; }

bool operator==(const ValueVector& a, const ValueVector& b) { return a.items_ == b.items_; }

}  // namespace ovardx
