// Whatever bytes a mailbox holds, reading it through the chain of decompressors ends, and
// ends alike however its bytes arrive and however much is asked of each read: the same bytes,
// the same error or none, the same warning. Bytes that begin no compressed stream come
// through as they are.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BytesSource.h"
#include "input/Compression.h"
#include "input/Mailbox.h"

namespace {

struct Outcome {
    std::string bytes;
    bool failed = false;
    std::string warning;
};

Outcome readThrough(std::string_view input, std::size_t pieceSize, std::size_t readSize) {
    std::unique_ptr<Source> source = uncompressed(std::make_unique<BytesSource>(input, pieceSize));
    Outcome outcome;
    std::vector<char> buffer(readSize);
    for (;;) {
        const std::int64_t count = source->read(buffer.data(), buffer.size());
        if (count < 0) {
            outcome.failed = true;
            return outcome;
        }
        if (count == 0) break;
        if (static_cast<std::size_t>(count) > buffer.size()) std::abort();
        outcome.bytes.append(buffer.data(), static_cast<std::size_t>(count));
        // A stream that decodes to much more is no mailbox the fuzzer needs to see whole.
        if (outcome.bytes.size() > (std::size_t{64} << 20)) return outcome;
    }
    outcome.warning = source->warning();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t pieceSize = 1 + data[0] % 61;
    const std::size_t readSize = 1 + data[1] % 67;
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
    const Outcome whole = readThrough(input, input.size() + 1, 64 * 1024);
    if (compressionOf(input, true) == Compression::none &&
        (whole.failed || whole.bytes != input || !whole.warning.empty()))
        std::abort();
    if (whole.bytes.size() > (std::size_t{64} << 20)) return 0;
    const Outcome pieces = readThrough(input, pieceSize, readSize);
    if (pieces.failed != whole.failed) std::abort();
    if (!whole.failed && (pieces.bytes != whole.bytes || pieces.warning != whole.warning))
        std::abort();
    return 0;
}
