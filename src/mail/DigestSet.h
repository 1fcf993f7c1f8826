#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mail/Sha256.h"

/// The digests of the files a run wrote or found, to tell a file it has seen before. Each is
/// kept as its first 16 bytes, in one open table that grows by half once four fifths are
/// used: under 32 bytes for each digest. (Two different files share those 16 bytes with a
/// chance of about n * n / 2^129 in a run of n files.)
class DigestSet {
public:
    /// Adds digest; false when it was there already.
    bool insert(const Sha256::Digest& digest);
    /// Whether digest was added.
    bool contains(const Sha256::Digest& digest) const;
    /// How many digests were added.
    std::size_t size() const { return count_ + (holdsZero_ ? 1 : 0); }
    /// The bytes the table holds.
    std::size_t bytes() const { return slots_.capacity() * sizeof(Key); }

private:
    using Key = std::array<std::uint8_t, 16>;
    static Key keyOf(const Sha256::Digest& digest);
    // The slot where key is, or the empty one where it would go.
    std::size_t find(const Key& key) const;
    void grow();

    // An all-zero key marks an empty slot; the one digest that begins so is kept aside.
    std::vector<Key> slots_;
    std::size_t count_ = 0;
    bool holdsZero_ = false;
};
