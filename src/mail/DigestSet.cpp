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
std::size_t DigestSet::find(const Key& key) const {
    std::uint64_t start;
    std::memcpy(&start, key.data(), sizeof start);
    std::size_t slot = static_cast<std::size_t>(start % slots_.size());
    while (!isEmpty(slots_[slot]) && slots_[slot] != key) {
        if (++slot == slots_.size()) slot = 0;
    }
    return slot;
}

bool DigestSet::insert(const Sha256::Digest& digest) {
    const Key key = keyOf(digest);
    if (isEmpty(key)) return !std::exchange(holdsZero_, true);
    if (slots_.empty()) slots_.resize(firstSlots);
    const std::size_t slot = find(key);
    if (slots_[slot] == key) return false;
    slots_[slot] = key;
    if (++count_ * 5 > slots_.size() * 4) grow();
    return true;
}

bool DigestSet::contains(const Sha256::Digest& digest) const {
    const Key key = keyOf(digest);
    if (isEmpty(key)) return holdsZero_;
    return !slots_.empty() && slots_[find(key)] == key;
}

void DigestSet::grow() {
    std::vector<Key> old = std::move(slots_);
    slots_.assign(old.size() + old.size() / 2, Key{});
    for (const Key& key : old) {
        if (!isEmpty(key)) slots_[find(key)] = key;
    }
}
