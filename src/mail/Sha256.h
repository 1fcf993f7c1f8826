#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nettle/sha2.h>

/// The SHA-256 digest of bytes given in pieces, by nettle.
class Sha256 {
public:
    /// The 32 bytes of a digest.
    using Digest = std::array<std::uint8_t, SHA256_DIGEST_SIZE>;

    Sha256() { sha256_init(&context_); }
    /// Takes size more bytes.
    void add(const char* data, std::size_t size);
    /// The digest of every byte taken; the object starts again empty.
    Digest finish();
    /// digest as 64 lowercase hex digits.
    static std::string hex(const Digest& digest);

private:
    sha256_ctx context_;
};
