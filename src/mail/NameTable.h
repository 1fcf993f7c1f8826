#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

/// A map from names, of any bytes and any length up to maxKey, to a 32-bit value, kept small
/// for millions of names: each entry is its value, its length and its bytes, one after the
/// other in large chunks, and an open-addressing index holds where each entry starts. Nothing
/// is ever removed.
class NameTable {
public:
    /// The longest name the table takes.
    static constexpr std::size_t maxKey = 0x7fff;

    /// The value of key, or 0 when the table does not hold it.
    std::uint32_t get(std::string_view key) const;
    /// Sets the value of key, adding key when it is new.
    void set(std::string_view key, std::uint32_t value);
    /// Sets bits in the value of key, adding key when it is new, in one search; the value
    /// before.
    std::uint32_t addBits(std::string_view key, std::uint32_t bits);

private:
    static constexpr std::size_t chunkSize = std::size_t(1) << 20;
    // Entries start at multiples of this, so that an index slot can count in its units.
    static constexpr std::size_t alignment = 4;

    // The slot of key's entry, or the empty slot where it would go.
    std::size_t slotOf(std::string_view key, std::size_t hash) const;
    char* entryAt(std::uint32_t slotValue) const;
    static std::string_view keyOf(const char* entry);
    std::uint32_t append(std::string_view key, std::uint32_t value);
    void grow();

    std::vector<std::unique_ptr<char[]>> chunks_;
    // Bytes used of the last chunk.
    std::size_t used_ = chunkSize;
    // Each slot: 0 when empty, else 1 + where the entry starts, in units of alignment.
    std::vector<std::uint32_t> index_;
    std::size_t size_ = 0;
};
