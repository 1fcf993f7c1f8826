/*
 * Hashes bytes piecewise through one nettle context and spells digests in hex.
 */
#include "mail/Sha256.h"

// data may be null when size is 0.
void Sha256::add(const char* data, std::size_t size) {
    // nettle takes a size_t, but its own types are unsigned bytes.
    if (size > 0) sha256_update(&context_, size, reinterpret_cast<const std::uint8_t*>(data));
}

Sha256::Digest Sha256::finish() {
    Digest digest;
    // nettle also reinitialises the context here, so no sha256_init follows.
    sha256_digest(&context_, digest.size(), digest.data());
    return digest;
}

std::string Sha256::hex(const Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        // High half first: 0x3a gives "3", then "a".
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}
