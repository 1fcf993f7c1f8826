#include "mail/DigestSet.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr std::size_t firstSlots = 1024;

bool isEmpty(const std::array<std::uint8_t, 16>& key) {
    return std::all_of(key.begin(), key.end(), [](std::uint8_t byte) { return byte == 0; });
}
}  // namespace

DigestSet::Key DigestSet::keyOf(const Sha256::Digest& digest) {
    Key key;
    std::memcpy(key.data(), digest.data(), key.size());
    return key;
}

// The digest's first eight bytes are uniform already: taken modulo the table, its slot.
std::size_t DigestSet::find(const std::vector<Key>& table, const Key& key) {
    std::uint64_t start;
    std::memcpy(&start, key.data(), sizeof start);
    std::size_t slot = static_cast<std::size_t>(start % table.size());
    while (!isEmpty(table[slot]) && table[slot] != key) {
        if (++slot == table.size()) slot = 0;
    }
    return slot;
}

bool DigestSet::insert(const Sha256::Digest& digest) {
    const Key key = keyOf(digest);
    if (isEmpty(key)) return !std::exchange(holdsZero_, true);
    if (containsKey(key)) return false;
    // A full table is kept as it is and a new one begins, half the size of all before: no
    // table is ever copied, so the memory never holds two copies of the digests.
    if (tables_.empty() || lastCount_ * 5 >= tables_.back().size() * 4) {
        const std::size_t size = tables_.empty() ? firstSlots : std::max(firstSlots, slots() / 2);
        tables_.emplace_back(size, Key{});
        lastCount_ = 0;
    }
    std::vector<Key>& table = tables_.back();
    table[find(table, key)] = key;
    ++lastCount_;
    ++count_;
    return true;
}

bool DigestSet::contains(const Sha256::Digest& digest) const {
    const Key key = keyOf(digest);
    if (isEmpty(key)) return holdsZero_;
    return containsKey(key);
}

bool DigestSet::containsKey(const Key& key) const {
    for (const std::vector<Key>& table : tables_) {
        if (table[find(table, key)] == key) return true;
    }
    return false;
}

std::size_t DigestSet::slots() const {
    std::size_t total = 0;
    for (const std::vector<Key>& table : tables_) total += table.size();
    return total;
}
