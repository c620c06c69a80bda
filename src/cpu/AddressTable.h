// A hash table from addresses to values, for the allocator's bookkeeping:
// open addressing with linear probing in one array, so a lookup touches one
// or two cache lines where a tree of a hundred thousand nodes touches
// twenty. Address 0 is never a key (it marks an empty slot).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace trevok {

template <typename Value>
class AddressTable {
public:
    size_t size() const { return size_; }

    Value* find(uintptr_t key) {
        if (slots_.empty()) return nullptr;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            if (slots_[i].key == key) return &slots_[i].value;
            if (slots_[i].key == 0) return nullptr;
        }
    }
    const Value* find(uintptr_t key) const { return const_cast<AddressTable*>(this)->find(key); }

    // Adds the key or replaces its value.
    void put(uintptr_t key, Value value) {
        assert(key != 0);
        if ((size_ + 1) * 2 > slots_.size()) grow();
        size_t i = home(key);
        while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & mask();
        if (slots_[i].key == 0) ++size_;
        slots_[i] = {key, value};
    }

    // Removes the key if present; true when it was.
    bool erase(uintptr_t key) { return take(key).has_value(); }

    // Removes the key and hands back its value, if present. The entries
    // after it in its probe run move back so that no tombstones build up.
    std::optional<Value> take(uintptr_t key) {
        if (slots_.empty()) return std::nullopt;
        size_t hole = home(key);
        while (slots_[hole].key != key) {
            if (slots_[hole].key == 0) return std::nullopt;
            hole = (hole + 1) & mask();
        }
        const Value value = slots_[hole].value;
        for (size_t i = (hole + 1) & mask(); slots_[i].key != 0; i = (i + 1) & mask()) {
            // An entry may fill the hole unless its home lies cyclically in
            // (hole, i], where moving it would put it before its home.
            const size_t fromHome = (i - home(slots_[i].key)) & mask();
            const size_t fromHole = (i - hole) & mask();
            if (fromHome >= fromHole) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = {};
        --size_;
        return value;
    }

    template <typename Fn>
    void forEach(Fn&& fn) const {
        for (const Slot& slot : slots_)
            if (slot.key != 0) fn(slot.key, slot.value);
    }

private:
    struct Slot {
        uintptr_t key = 0;
        Value value{};
    };

    size_t mask() const { return slots_.size() - 1; }
    // Fibonacci hashing: block addresses differ mostly in their middle bits.
    size_t home(uintptr_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        const size_t capacity = old.empty() ? 64 : old.size() * 2;
        slots_.assign(capacity, Slot{});
        shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(capacity));
        size_ = 0;
        for (const Slot& slot : old)
            if (slot.key != 0) put(slot.key, slot.value);
    }

    std::vector<Slot> slots_;
    unsigned shift_ = 64;
    size_t size_ = 0;
};

}  // namespace trevok
