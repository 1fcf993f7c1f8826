#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mail/Sha256.h"

/// The digests of the files a run wrote or found, to tell a file it has seen before. Each is
/// kept as its first 16 bytes, in open tables filled to four fifths; a full one stays as it is
/// and the next one, half the size of all before, takes the digests after it, so that no table
/// is ever copied: under 32 bytes for each digest at any moment. (Two different files share
/// those 16 bytes with a chance of about n * n / 2^129 in a run of n files.)
class DigestSet {
public:
    /// Adds digest; false when it was there already.
    bool insert(const Sha256::Digest& digest);
    /// Whether digest was added.
    bool contains(const Sha256::Digest& digest) const;
    /// How many digests were added.
    std::size_t size() const { return count_ + (holdsZero_ ? 1 : 0); }
    /// The bytes the tables hold.
    std::size_t bytes() const { return slots() * sizeof(Key); }

private:
    using Key = std::array<std::uint8_t, 16>;
    static Key keyOf(const Sha256::Digest& digest);
    // The slot of table where key is, or the empty one where it would go.
    static std::size_t find(const std::vector<Key>& table, const Key& key);
    bool containsKey(const Key& key) const;
    std::size_t slots() const;

    // An all-zero key marks an empty slot; the one digest that begins so is kept aside.
    std::vector<std::vector<Key>> tables_;
    std::size_t lastCount_ = 0;
    std::size_t count_ = 0;
    bool holdsZero_ = false;
};
