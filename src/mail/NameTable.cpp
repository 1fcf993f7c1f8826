/*
 * Keeps each key and its 32-bit value as one packed entry in large chunks, and finds it through a
 * power-of-two index of 32-bit slots. A lookup goes from the hash to slotOf(), which uses
 * entryAt() and keyOf() to compare keys; a new key goes through append(), whose result fills the
 * empty slot that slotOf() found. Entries never move once written, so growth rebuilds only the
 * index. slotOf() needs an index with at least one empty slot, which set() and addBits() secure by
 * calling grow() before they search.
 */
#include "mail/NameTable.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

// The length of a key takes one byte below 128, two above.
std::size_t lengthBytes(std::size_t length) { return length < 0x80 ? 1 : 2; }

}  // namespace

std::uint32_t NameTable::get(std::string_view key) const {
    // An empty index has no slot for slotOf() to look at, so a table that never took a key answers
    // here.
    if (index_.empty()) return 0;
    const std::size_t slot = slotOf(key, std::hash<std::string_view>()(key));
    if (index_[slot] == 0) return 0;
    std::uint32_t value;
    std::memcpy(&value, entryAt(index_[slot]), sizeof value);
    return value;
}

void NameTable::set(std::string_view key, std::uint32_t value) {
    // Kept at most three quarters full, so that a search ends after a few slots.
    if ((size_ + 1) * 4 > index_.size() * 3) grow();
    // Searched only after grow(), since a slot found in the old index means nothing in the new
    // one.
    const std::size_t slot = slotOf(key, std::hash<std::string_view>()(key));
    if (index_[slot] != 0) {
        std::memcpy(entryAt(index_[slot]), &value, sizeof value);
        return;
    }
    // Should append() throw, the slot is still 0 and size_ still counts only stored keys.
    index_[slot] = append(key, value);
    ++size_;
}

std::uint32_t NameTable::addBits(std::string_view key, std::uint32_t bits) {
    if ((size_ + 1) * 4 > index_.size() * 3) grow();
    const std::size_t slot = slotOf(key, std::hash<std::string_view>()(key));
    if (index_[slot] == 0) {
        index_[slot] = append(key, bits);
        ++size_;
        return 0;
    }
    char* const entry = entryAt(index_[slot]);
    std::uint32_t value;
    std::memcpy(&value, entry, sizeof value);
    const std::uint32_t added = value | bits;
    std::memcpy(entry, &added, sizeof added);
    return value;
}

// Probes by growing steps (1, 2, 3, ...), which visit every slot of a power-of-two index.
std::size_t NameTable::slotOf(std::string_view key, std::size_t hash) const {
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hash & mask;
    for (std::size_t step = 1; index_[slot] != 0; ++step) {
        if (keyOf(entryAt(index_[slot])) == key) break;
        slot = (slot + step) & mask;
    }
    return slot;
}

char* NameTable::entryAt(std::uint32_t slotValue) const {
    // slotValue must not be 0, the mark of an empty slot. Slot value 262145 gives start 1048576,
    // the first byte of the second chunk.
    const std::size_t start = (slotValue - 1) * alignment;
    return chunks_[start / chunkSize].get() + start % chunkSize;
}

std::string_view NameTable::keyOf(const char* entry) {
    const auto* length = reinterpret_cast<const unsigned char*>(entry + sizeof(std::uint32_t));
    if (length[0] < 0x80) return {entry + sizeof(std::uint32_t) + 1, length[0]};
    return {entry + sizeof(std::uint32_t) + 2,
            static_cast<std::size_t>((length[0] & 0x7f) << 8 | length[1])};
}

std::uint32_t NameTable::append(std::string_view key, std::uint32_t value) {
    if (key.size() > maxKey) throw std::length_error("name too long for the record of names");
    const std::size_t size = sizeof value + lengthBytes(key.size()) + key.size();
    // An entry never spans two chunks; the rest of the old one stays unused. used_ begins at
    // chunkSize, so the very first key allocates too.
    if (used_ + size > chunkSize) {
        // The start of an entry must fit the 32 bits of a slot.
        if ((chunks_.size() + 1) * (chunkSize / alignment) >= UINT32_MAX) throw std::bad_alloc();
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunkSize));
        used_ = 0;
    }
    char* entry = chunks_.back().get() + used_;
    std::memcpy(entry, &value, sizeof value);
    char* length = entry + sizeof value;
    if (key.size() < 0x80) {
        length[0] = static_cast<char>(key.size());
    } else {
        // A length of 300 (0x12c) is written as 0x81 0x2c; the high bit tells keyOf() to read two
        // bytes.
        length[0] = static_cast<char>(0x80 | key.size() >> 8);
        length[1] = static_cast<char>(key.size() & 0xff);
    }
    std::memcpy(length + lengthBytes(key.size()), key.data(), key.size());
    const std::size_t start = (chunks_.size() - 1) * chunkSize + used_;
    // A key of 5 bytes takes 4 + 1 + 5 = 10 bytes and moves used_ by 12, so the entry after the
    // table's first gets slot value 4.
    used_ += (size + alignment - 1) / alignment * alignment;
    return static_cast<std::uint32_t>(start / alignment + 1);
}

void NameTable::grow() {
    const std::vector<std::uint32_t> old =
        std::exchange(index_, std::vector<std::uint32_t>(index_.empty() ? 16 : index_.size() * 2));
    // The stored keys are distinct, so slotOf() ends at an empty slot for each; hashes are not
    // stored and are computed again.
    for (const std::uint32_t slotValue : old) {
        if (slotValue == 0) continue;
        const std::string_view key = keyOf(entryAt(slotValue));
        index_[slotOf(key, std::hash<std::string_view>()(key))] = slotValue;
    }
}
