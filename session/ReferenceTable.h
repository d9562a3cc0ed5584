#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ovardx {

// Values by a nonzero 64-bit key, in one array probed linearly: a lookup
// touches one or two slots where a node-based map chases pointers through
// scattered nodes, and an insert allocates nothing until the table grows.
// Key 0 marks an empty slot and is never stored.
template <class Value>
class ReferenceTable {
public:
    // The value under key, or nullptr.
    const Value* Find(std::uint64_t key) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t at = SlotOf(key);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at].first == key) return &slots_[at].second;
            if (slots_[at].first == 0) return nullptr;
        }
    }

    // Stores value under key, which must not be stored yet.
    void Insert(std::uint64_t key, Value value) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        std::size_t at = SlotOf(key);
        while (slots_[at].first != 0) at = (at + 1) & (slots_.size() - 1);
        slots_[at] = {key, std::move(value)};
        ++count_;
    }

    std::size_t Size() const { return count_; }
    void Clear() {
        slots_.clear();
        count_ = 0;
    }

private:
    std::size_t SlotOf(std::uint64_t key) const {
        // Fibonacci hashing spreads consecutive ids over the table.
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
    }

    void Grow() {
        std::vector<std::pair<std::uint64_t, Value>> old(slots_.empty() ? 64 : slots_.size() * 2);
        old.swap(slots_);
        count_ = 0;
        for (auto& [key, value] : old)
            if (key != 0) Insert(key, std::move(value));
    }

    std::vector<std::pair<std::uint64_t, Value>> slots_;  // a power of two in size, at most half full
    std::size_t count_ = 0;
};

}  // namespace ovardx
