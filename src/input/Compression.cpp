#include "input/Compression.h"

#include <algorithm>

#include "input/BzipDecoder.h"
#include "input/GzipDecoder.h"
#include "input/ParallelBzipDecoder.h"
#include "input/XzDecoder.h"
#include "input/ZstdDecoder.h"
#include "platform/Process.h"

namespace {

// Whether the bytes of start from at on agree with expected, as far as start reaches.
bool agrees(std::string_view start, std::size_t at, std::string_view expected) {
    if (start.size() <= at) return true;
    const std::size_t compared = std::min(start.size() - at, expected.size());
    return start.substr(at, compared) == expected.substr(0, compared);
}

// Each check below takes a start that may be shorter than its header, and tells whether it
// could still begin one.

// gzip: the magic, deflate as the method, and none of the reserved flags set.
bool gzipHeader(std::string_view start) {
    return agrees(start, 0, "\x1f\x8b\x08") &&
           (start.size() < 4 || (static_cast<unsigned char>(start[3]) & 0xe0) == 0);
}

// bzip2: a block size from 1 to 9, then the magic of a first block or of the stream's end.
bool bzip2Header(std::string_view start) {
    return agrees(start, 0, "BZh") && (start.size() < 4 || (start[3] >= '1' && start[3] <= '9')) &&
           (agrees(start, 4, "\x31\x41\x59\x26\x53\x59") || agrees(start, 4, "\x17\x72\x45\x38\x50\x90"));
}

// xz: the magic, then the first byte of the stream flags, which is always zero.
bool xzHeader(std::string_view start) {
    return agrees(start, 0, std::string_view("\xfd" "7zXZ\0\0", 7));
}

// zstd: a frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F, little-endian), as
// pzstd writes one before every frame.
bool zstdHeader(std::string_view start) {
    if (agrees(start, 0, "\x28\xb5\x2f\xfd")) return true;
    return (start.empty() || (static_cast<unsigned char>(start[0]) & 0xf0) == 0x50) &&
           agrees(start, 1, "\x2a\x4d\x18");
}

struct Format {
    Compression compression;
    const char* name;
    // The bytes that header() needs to tell, and the check itself.
    std::size_t headerSize;
    bool (*header)(std::string_view start);
    // The NUL bytes that may stand between two streams come in multiples of this; 0: none may.
    std::size_t padding;
    std::unique_ptr<Source> (*decoder)(std::unique_ptr<Source> compressed);
    std::string (*library)();
};

template <class Decoder>
std::unique_ptr<Source> decode(std::unique_ptr<Source> compressed) {
    return std::make_unique<Decoder>(std::move(compressed));
}

// bzip2's blocks are decoded side by side where there is more than one processor to do it.
std::unique_ptr<Source> bzipDecoder(std::unique_ptr<Source> compressed) {
    const unsigned processors = Process::usableProcessors();
    if (processors == 1) return std::make_unique<BzipDecoder>(std::move(compressed));
    return std::make_unique<ParallelBzipDecoder>(std::move(compressed),
                                                 std::min(processors, maximumBzipWorkers));
}

constexpr Format formats[] = {
    {Compression::gzip, "gzip", 4, gzipHeader, 0, gzipDecoder, gzipLibrary},
    {Compression::bzip2, "bzip2", 10, bzip2Header, 0, bzipDecoder, BzipDecoder::library},
    {Compression::xz, "xz", 7, xzHeader, 4, decode<XzDecoder>, XzDecoder::library},
    {Compression::zstd, "zstd", 4, zstdHeader, 0, decode<ZstdDecoder>, ZstdDecoder::library},
};

const Format& formatOf(Compression compression) {
    return *std::find_if(std::begin(formats), std::end(formats),
                         [compression](const Format& format) { return format.compression == compression; });
}

StreamStart startOf(const Format& format, std::string_view start, bool ended) {
    if (!format.header(start.substr(0, format.headerSize))) return StreamStart::other;
    if (start.size() >= format.headerSize) return StreamStart::stream;
    return ended ? StreamStart::cut : StreamStart::unknown;
}

}  // namespace

StreamStart streamStartOf(Compression format, std::string_view start, bool ended) {
    return startOf(formatOf(format), start, ended);
}

std::optional<Compression> compressionOf(std::string_view start, bool ended) {
    for (const Format& format : formats) {
        const StreamStart found = startOf(format, start, ended);
        if (found == StreamStart::stream) return format.compression;
        if (found == StreamStart::unknown) return std::nullopt;
    }
    return Compression::none;
}

bool paddingBetweenStreams(Compression format, std::size_t count) {
    const std::size_t padding = formatOf(format).padding;
    return padding != 0 && count % padding == 0;
}

std::unique_ptr<Source> decoderOf(Compression format, std::unique_ptr<Source> compressed) {
    return formatOf(format).decoder(std::move(compressed));
}

std::string compressedFormats() {
    std::string text = "Reads mailboxes compressed with";
    for (const Format& format : formats) {
        if (&format != formats) text += &format == std::end(formats) - 1 ? " and" : ",";
        text += std::string(" ") + format.name + " (" + format.library() + ")";
    }
    return text;
}
