#include "input/Compression.h"

#include <algorithm>
#include <array>

namespace {

// How a format's header begins: its magic bytes, then a check of the bytes that follow, which
// needs size bytes in all.
struct Header {
    Compression format;
    std::string_view magic;
    std::size_t size;
    bool (*rest)(std::string_view start);
};

// gzip: deflate as the method, and none of the reserved flags set.
bool gzipRest(std::string_view start) { return (static_cast<unsigned char>(start[3]) & 0xe0) == 0; }

// bzip2: a block size from 1 to 9, then the magic of a first block or of the stream's end.
bool bzip2Rest(std::string_view start) {
    const std::string_view block = start.substr(4, 6);
    return start[3] >= '1' && start[3] <= '9' &&
           (block == "\x31\x41\x59\x26\x53\x59" || block == "\x17\x72\x45\x38\x50\x90");
}

// xz: the first byte of the stream flags is always zero.
bool xzRest(std::string_view start) { return start[6] == '\0'; }

bool nothingMore(std::string_view) { return true; }

// zstd after a skippable frame (magic 0x184D2A50 to 0x184D2A5F, little-endian), as pzstd writes
// one before every frame.
bool zstdSkippable(std::string_view start) {
    return (static_cast<unsigned char>(start[0]) & 0xf0) == 0x50 &&
           start.substr(1, 3) == "\x2a\x4d\x18";
}

const std::array<Header, 5> headers = {{
    {Compression::gzip, std::string_view("\x1f\x8b\x08", 3), 4, gzipRest},
    {Compression::bzip2, "BZh", 10, bzip2Rest},
    {Compression::xz, std::string_view("\xfd" "7zXZ\0", 6), 7, xzRest},
    {Compression::zstd, "\x28\xb5\x2f\xfd", 4, nothingMore},
    {Compression::zstd, "", 4, zstdSkippable},
}};

}  // namespace

std::optional<Compression> compressionOf(std::string_view start, bool ended) {
    for (const Header& header : headers) {
        const std::size_t compared = std::min(start.size(), header.magic.size());
        if (start.substr(0, compared) != header.magic.substr(0, compared)) continue;
        if (start.size() < header.size) {
            if (ended) continue;
            return std::nullopt;
        }
        if (header.rest(start)) return header.format;
    }
    return Compression::none;
}
