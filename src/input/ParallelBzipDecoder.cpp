#include "input/ParallelBzipDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::uint64_t blockMagic = 0x314159265359;
constexpr std::uint64_t endMagic = 0x177245385090;
constexpr std::uint64_t magicMask = (std::uint64_t{1} << 48) - 1;
// The most compressed bytes one block may take: 900,000 symbols of at most 20 bits, and tables.
constexpr std::uint64_t mostBlockBits = std::uint64_t{3} << 23;
// The most output one job holds; a block that gives more (long runs) is decoded as it is read.
constexpr std::size_t mostJobOutput = 16u << 20;
// The compressed size that a block in flight counts for: about one of bzip2 -9 on mail.
constexpr std::uint64_t blockBytesCounted = 384 * 1024;
// A block smaller than this (the rest of a stream of pbzip2) counts only among the blocks.
constexpr std::uint64_t smallBlockBits = 64 * 1024 * 8;
// The blocks found ahead of those being decoded, so that a worker that finishes finds the next.
constexpr std::size_t blocksAhead = 2;
// How much of the input one call takes.
constexpr std::size_t takenAtOnce = 256 * 1024;
// The output is decoded into pieces of this size, about eight for a block of bzip2 -9.
constexpr std::size_t pieceSize = 128 * 1024;
// The pieces kept for reuse per block in flight: a block's output, mostly.
constexpr std::size_t sparePiecesPerBlock = 8;
// The output that the jobs hold at most, but for the one handed on next: about twenty blocks,
// so that output that compresses very well does not pile up ahead of the reader.
constexpr std::size_t mostPiecesOut = (20u << 20) / pieceSize;

// The bytes whose value, at the third place of a window of seven, may belong to a magic at any
// of the eight shifts: a cheap test before the whole one.
constexpr std::array<bool, 256> magicBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned shift = 0; shift < 8; ++shift) {
        table[(blockMagic >> (24 + shift)) & 0xff] = true;
        table[(endMagic >> (24 + shift)) & 0xff] = true;
    }
    return table;
}();

std::uint64_t bigEndianWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return std::endian::native == std::endian::little ? std::byteswap(word) : word;
}

void storeBigEndian(char* bytes, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) word = std::byteswap(word);
    std::memcpy(bytes, &word, sizeof word);
}

// The bzip2 tool's own words for the library's failures.
std::string reasonOf(int status) {
    switch (status) {
        case BZ_MEM_ERROR:
            return "Cannot allocate memory";
        case BZ_DATA_ERROR_MAGIC:
            return "Compressed file doesn't begin with the bzip2 magic";
        default:
            return "Data integrity error when decompressing";
    }
}

// Appends bits to a string, the first bit the highest.
class BitWriter {
public:
    explicit BitWriter(std::string& text) : text_(text) {}
    void put(std::uint64_t value, unsigned count) {
        for (unsigned left = count; left > 0;) {
            const unsigned now = std::min(left, 8u);
            left -= now;
            held_ = (held_ << now) | ((value >> left) & ((1u << now) - 1));
            heldCount_ += now;
            if (heldCount_ >= 8) {
                heldCount_ -= 8;
                text_ += static_cast<char>(held_ >> heldCount_);
                held_ &= (1u << heldCount_) - 1;
            }
        }
    }
    void flush() {
        if (heldCount_ > 0) text_ += static_cast<char>(held_ << (8 - heldCount_));
        heldCount_ = 0;
    }

private:
    std::string& text_;
    std::uint32_t held_ = 0;
    unsigned heldCount_ = 0;
};

// libbzip2's allocations for one worker, kept from block to block: its state and its table of
// 3.6 MB would otherwise be allocated and freed for every block, and scattered over the heap.
class KeptAllocations {
public:
    KeptAllocations() { kept_.reserve(4); }
    ~KeptAllocations() {
        for (const Kept& kept : kept_) std::free(kept.at);
    }
    KeptAllocations(const KeptAllocations&) = delete;
    KeptAllocations& operator=(const KeptAllocations&) = delete;

    // Has stream allocate from here.
    void use(bz_stream& stream) {
        stream.bzalloc = allocate;
        stream.bzfree = release;
        stream.opaque = this;
    }

private:
    struct Kept {
        void* at;
        std::size_t size;
        bool used;
    };

    static void* allocate(void* opaque, int count, int size) {
        std::vector<Kept>& kept = static_cast<KeptAllocations*>(opaque)->kept_;
        const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(size);
        for (Kept& one : kept) {
            if (!one.used && one.size == bytes) {
                one.used = true;
                return one.at;
            }
        }
        // A size not kept (a stream of another level): what is not in use goes first.
        std::erase_if(kept, [](const Kept& one) {
            if (!one.used) std::free(one.at);
            return !one.used;
        });
        if (kept.size() == kept.capacity()) return nullptr;
        void* const at = std::malloc(bytes);
        if (at) kept.push_back({at, bytes, true});
        return at;
    }

    static void release(void* opaque, void* at) {
        for (Kept& one : static_cast<KeptAllocations*>(opaque)->kept_)
            if (one.at == at) one.used = false;
    }

    std::vector<Kept> kept_;
};

std::uint32_t rotated(std::uint32_t check) { return (check << 1) | (check >> 31); }

}  // namespace

ParallelBzipDecoder::ParallelBzipDecoder(std::unique_ptr<Source> compressed, unsigned workers)
    : MemberDecoder(std::move(compressed), Compression::bzip2) {
    // Reserved now, so that a piece handed back never allocates.
    spare_.reserve((std::max(workers, 1u) + 2) * sparePiecesPerBlock);
    for (unsigned index = 0; index < std::max(workers, 1u); ++index)
        workers_.emplace_back([this] { work(); });
}

ParallelBzipDecoder::~ParallelBzipDecoder() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wanted_.notify_all();
    pieceFreed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    // The jobs give their pieces back while the pool is still there.
    queue_.clear();
    if (serialStream_) BZ2_bzDecompressEnd(serialStream_.get());
}

void ParallelBzipDecoder::work() {
    KeptAllocations kept;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wanted_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        bz_stream stream = {};
        kept.use(stream);
        decodeJob(*job, stream);
        {
            std::lock_guard<std::mutex> guard(lock_);
            job->done = true;
        }
        finished_.notify_all();
    }
}

ParallelBzipDecoder::Job::~Job() {
    if (!owner) return;
    for (Piece& piece : output) owner->givePiece(std::move(piece.bytes));
}

// A piece for job's output; job waits while the jobs hold the most they may, unless it is the
// one handed on next. Null when there is no memory, or the decoder stops.
std::unique_ptr<char[]> ParallelBzipDecoder::takePiece(const Job& job) {
    {
        std::unique_lock<std::mutex> guard(lock_);
        pieceFreed_.wait(guard, [this, &job] {
            return stopping_ || piecesOut_ < mostPiecesOut || front_ == &job;
        });
        if (stopping_) return nullptr;
        ++piecesOut_;
        if (!spare_.empty()) {
            std::unique_ptr<char[]> piece = std::move(spare_.back());
            spare_.pop_back();
            return piece;
        }
    }
    std::unique_ptr<char[]> piece(new (std::nothrow) char[pieceSize]);
    if (!piece) {
        std::lock_guard<std::mutex> guard(lock_);
        --piecesOut_;
    }
    return piece;
}

void ParallelBzipDecoder::givePiece(std::unique_ptr<char[]> piece) {
    if (!piece) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        --piecesOut_;
        if (spare_.size() < spare_.capacity()) spare_.push_back(std::move(piece));
    }
    // One piece lets one waiting job on.
    pieceFreed_.notify_one();
}

// The consumer is at job now: its worker may take pieces beyond the bound.
void ParallelBzipDecoder::setFront(const Job* job) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (front_ == job) return;
        front_ = job;
    }
    pieceFreed_.notify_all();
}

// Decodes the job's stream into pieces; a block whose output would pass mostJobOutput is left
// for the reading thread to decode as it hands it on.
void ParallelBzipDecoder::decodeJob(Job& job, bz_stream& stream) {
    job.status = BZ2_bzDecompressInit(&stream, 0, 0);
    if (job.status != BZ_OK) return;
    stream.next_in = job.stream.data();
    stream.avail_in = static_cast<unsigned>(job.stream.size());
    std::size_t total = 0;
    try {
        for (;;) {
            if (job.output.empty() || job.output.back().size == pieceSize) {
                if (total == mostJobOutput) {
                    job.overflowed = true;
                    break;
                }
                job.output.push_back({takePiece(job), 0});
                if (!job.output.back().bytes) {
                    job.status = BZ_MEM_ERROR;
                    break;
                }
            }
            Piece& piece = job.output.back();
            stream.next_out = piece.bytes.get() + piece.size;
            stream.avail_out = static_cast<unsigned>(pieceSize - piece.size);
            job.status = BZ2_bzDecompress(&stream);
            const std::size_t count = pieceSize - piece.size - stream.avail_out;
            piece.size += count;
            total += count;
            if (job.status != BZ_OK) break;
            if (stream.avail_out > 0 && stream.avail_in == 0) {
                // The block ended before its end: a magic inside it, or damage.
                job.status = BZ_DATA_ERROR;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        job.status = BZ_MEM_ERROR;
    }
    if (job.overflowed || (!job.output.empty() && job.output.back().size == 0)) {
        for (Piece& piece : job.output)
            if (job.overflowed || piece.size == 0) givePiece(std::move(piece.bytes));
        std::erase_if(job.output, [](const Piece& piece) { return !piece.bytes; });
    }
    if (!job.overflowed) std::string().swap(job.stream);
    BZ2_bzDecompressEnd(&stream);
}

void ParallelBzipDecoder::submit(const std::shared_ptr<Job>& job) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(job);
    }
    wanted_.notify_one();
}

void ParallelBzipDecoder::restart() {
    pending_.clear();
    base_ = scanned_ = header_ = 0;
    headerRead_ = open_ = atStreamEnd_ = memberEnds_ = false;
    items_.clear();
    check_ = 0;
}

std::uint64_t ParallelBzipDecoder::bits(std::uint64_t at, unsigned count) const {
    std::uint64_t value = 0;
    for (std::uint64_t bit = at; bit < at + count; ++bit)
        value = (value << 1) | ((byteAt(bit / 8) >> (7 - bit % 8)) & 1);
    return value;
}

// The block from bit start to bit end as a stream of its own: the header, the block, and the
// end with the block's check as the stream's.
std::shared_ptr<ParallelBzipDecoder::Job> ParallelBzipDecoder::jobOf(std::uint64_t start,
                                                                     std::uint64_t end,
                                                                     char level) {
    auto job = std::make_shared<Job>();
    job->owner = this;
    std::string& stream = job->stream;
    stream.reserve((end - start) / 8 + 24);
    stream = "BZh";
    stream += level;
    const unsigned shift = start % 8;
    const std::uint64_t whole = (end - start) / 8;
    const char* from = pending_.data() + (start / 8 - base_);
    if (shift == 0) {
        stream.append(from, whole);
    } else {
        const std::size_t at = stream.size();
        stream.resize(at + whole);
        char* const to = stream.data() + at;
        std::uint64_t index = 0;
        // Eight bytes at a time, the next byte's high bits shifted in.
        for (; index + 8 <= whole; index += 8) {
            const std::uint64_t word = (bigEndianWord(from + index) << shift) |
                                       (static_cast<std::uint8_t>(from[index + 8]) >> (8 - shift));
            storeBigEndian(to + index, word);
        }
        for (; index < whole; ++index)
            to[index] = static_cast<char>((static_cast<std::uint8_t>(from[index]) << shift) |
                                          (static_cast<std::uint8_t>(from[index + 1]) >> (8 - shift)));
    }
    BitWriter writer(stream);
    writer.put(bits(start + whole * 8, static_cast<unsigned>((end - start) % 8)), (end - start) % 8);
    writer.put(endMagic, 48);
    writer.put(bits(start + 48, 32), 32);
    writer.flush();
    return job;
}

// Whether another block may be found and handed to a worker: a few more blocks than workers,
// where the small blocks that end pbzip2's streams count only a quarter.
bool ParallelBzipDecoder::roomForBlocks() const {
    std::uint64_t bits = 0;
    std::size_t blocks = 0;
    std::size_t large = 0;
    for (const Item& item : items_) {
        if (item.streamEnd) continue;
        bits += item.end - item.start;
        ++blocks;
        if (item.end - item.start >= smallBlockBits) ++large;
    }
    const std::size_t most = workers_.size() + blocksAhead;
    return bits < most * blockBytesCounted * 8 && large < most && blocks < 4 * most;
}

void ParallelBzipDecoder::addBlock(std::uint64_t start, std::uint64_t end, bool submitted) {
    Item item;
    item.start = start;
    item.end = end;
    item.level = level_;
    item.check = static_cast<std::uint32_t>(bits(start + 48, 32));
    item.job = jobOf(start, end, level_);
    if (submitted) submit(item.job);
    items_.push_back(std::move(item));
}

// The next magic from scanned_ on whose bits are all read; false when none is.
bool ParallelBzipDecoder::findMagic(bool& streamEnd, std::uint64_t& at) {
    const std::uint64_t end = frontier();
    if (end < 7) return false;
    for (std::uint64_t byte = scanned_ / 8; byte + 7 <= end; ++byte) {
        if (!magicBytes[byteAt(byte + 2)]) {
            scanned_ = (byte + 1) * 8;
            continue;
        }
        std::uint64_t window = 0;
        for (unsigned index = 0; index < 7; ++index) window = (window << 8) | byteAt(byte + index);
        for (unsigned shift = static_cast<unsigned>(scanned_ % 8); shift < 8; ++shift) {
            const std::uint64_t candidate = (window >> (8 - shift)) & magicMask;
            if (candidate == blockMagic || candidate == endMagic) {
                streamEnd = candidate == endMagic;
                at = byte * 8 + shift;
                scanned_ = at + 1;
                return true;
            }
        }
        scanned_ = (byte + 1) * 8;
    }
    return false;
}

// Finds the blocks and stream ends in what is taken, as far as the bytes go; returns how many
// of the bytes taken last are given back (the member ends before them).
std::size_t ParallelBzipDecoder::scan() {
    for (;;) {
        if (!headerRead_) {
            if (frontier() < header_ + 4) return 0;
            level_ = static_cast<char>(byteAt(header_ + 3));
            headerRead_ = true;
            scanned_ = (header_ + 4) * 8;
        }
        if (atStreamEnd_) {
            const std::uint64_t end = (streamEnd_ + 80 + 7) / 8;
            if (frontier() < end) return 0;
            if (open_) addBlock(openStart_, streamEnd_, true);
            open_ = false;
            atStreamEnd_ = false;
            Item item;
            item.streamEnd = true;
            item.start = streamEnd_;
            item.end = end * 8;
            item.check = static_cast<std::uint32_t>(bits(streamEnd_ + 48, 32));
            items_.push_back(std::move(item));
            // Another stream's header right after: read on.
            if (frontier() >= end + compressionHeaderSize) {
                std::string start;
                for (std::uint64_t at = end; at < end + compressionHeaderSize; ++at)
                    start += static_cast<char>(byteAt(at));
                if (streamStartOf(Compression::bzip2, start, false) == StreamStart::stream) {
                    header_ = end;
                    headerRead_ = false;
                    continue;
                }
            }
            memberEnds_ = true;
            const std::size_t givenBack = static_cast<std::size_t>(frontier() - end);
            pending_.resize(pending_.size() - givenBack);
            return givenBack;
        }
        bool streamEnd = false;
        std::uint64_t at = 0;
        if (!findMagic(streamEnd, at)) return 0;
        if (streamEnd) {
            atStreamEnd_ = true;
            streamEnd_ = at;
            scanned_ = at + 48;
            continue;
        }
        if (open_) addBlock(openStart_, at, true);
        open_ = true;
        openStart_ = at;
        scanned_ = at + 48;
    }
}

std::size_t ParallelBzipDecoder::take(const std::uint8_t* input, std::size_t size) {
    // What no block needs any more goes.
    std::uint64_t needed = scanned_ / 8;
    if (!items_.empty()) needed = std::min(needed, items_.front().start / 8);
    if (open_) needed = std::min(needed, openStart_ / 8);
    if (atStreamEnd_) needed = std::min(needed, streamEnd_ / 8);
    if (!headerRead_) needed = std::min(needed, header_);
    if (needed > base_ && needed - base_ >= pending_.size() / 2) {
        pending_.erase(0, static_cast<std::size_t>(needed - base_));
        base_ = needed;
    }
    const std::size_t count = std::min(size, takenAtOnce);
    pending_.append(reinterpret_cast<const char*>(input), count);
    // Every byte after the end of a stream comes from this call's input: the scan stops at most
    // a few bytes short of the bytes taken before.
    return count - std::min(scan(), count);
}

// The block at the front failed: if it was cut short by a magic inside its bits, it goes on to
// the next magic. False when it cannot, with the reason set.
bool ParallelBzipDecoder::merge(std::string& reason) {
    const Item failed = items_.front();
    if (!mergeable(failed)) {
        // The reason is the caller's failure: set only when there is one.
        reason = reasonOf(failed.job->status);
        return false;
    }
    return true;
}

// Takes the failed block at the front on to the next magic; false when that cannot be.
bool ParallelBzipDecoder::mergeable(const Item& failed) {
    if (items_.size() == 1 && open_) {
        if (frontier() * 8 - failed.start > mostBlockBits) return false;
        items_.pop_front();
        openStart_ = failed.start;
        return true;
    }
    if (items_.size() == 1) return false;
    const Item& next = items_[1];
    if (next.streamEnd) {
        // An end of stream that no stream's header follows may be bits of the block.
        if (items_.size() != 2 || !memberEnds_) return false;
        items_.clear();
        memberEnds_ = false;
        open_ = true;
        openStart_ = failed.start;
        scanned_ = next.start + 1;
        return true;
    }
    if (next.end - failed.start > mostBlockBits) return false;
    const std::uint64_t end = next.end;
    items_.pop_front();
    items_.pop_front();
    Item merged = failed;
    merged.end = end;
    merged.job = jobOf(failed.start, end, failed.level);
    submit(merged.job);
    items_.push_front(std::move(merged));
    return true;
}

MemberDecoder::Step ParallelBzipDecoder::decode(const std::uint8_t*& input, std::size_t& inputSize,
                                                std::uint8_t*& output, std::size_t& outputSize,
                                                std::string& reason) {
    for (;;) {
        if (current_) {
            std::vector<Piece>& pieces = current_->output;
            bool gave = false;
            while (piece_ < pieces.size() && outputSize > 0) {
                Piece& piece = pieces[piece_];
                const std::size_t count = std::min(outputSize, piece.size - given_);
                std::memcpy(output, piece.bytes.get() + given_, count);
                output += count;
                outputSize -= count;
                given_ += count;
                gave = gave || count > 0;
                if (given_ == piece.size) {
                    givePiece(std::move(piece.bytes));
                    ++piece_;
                    given_ = 0;
                }
            }
            if (piece_ == pieces.size()) current_.reset();
            if (gave || current_) return Step::going;
        }
        if (serial_) {
            bz_stream& stream = *serialStream_;
            stream.next_out = reinterpret_cast<char*>(output);
            stream.avail_out = static_cast<unsigned>(std::min<std::size_t>(outputSize, 1u << 30));
            const int status = BZ2_bzDecompress(&stream);
            const std::size_t count = static_cast<std::size_t>(stream.next_out - reinterpret_cast<char*>(output));
            output += count;
            outputSize -= count;
            if (status == BZ_STREAM_END) {
                BZ2_bzDecompressEnd(&stream);
                serialStream_.reset();
                serial_.reset();
            } else if (status != BZ_OK || (count == 0 && stream.avail_in == 0)) {
                reason = reasonOf(status == BZ_OK ? BZ_DATA_ERROR : status);
                return Step::failed;
            }
            if (count > 0) return Step::going;
            continue;
        }
        if (!items_.empty() && items_.front().streamEnd) {
            if (items_.front().check != check_) {
                reason = reasonOf(BZ_DATA_ERROR);
                return Step::failed;
            }
            check_ = 0;
            items_.pop_front();
            if (items_.empty() && memberEnds_) return Step::memberEnded;
            continue;
        }
        if (!items_.empty()) {
            std::shared_ptr<Job> job = items_.front().job;
            setFront(job.get());
            bool done;
            {
                std::lock_guard<std::mutex> guard(lock_);
                done = job->done;
            }
            if (done) {
                if (job->status != BZ_STREAM_END && !job->overflowed) {
                    if (!merge(reason)) return Step::failed;
                    continue;
                }
                check_ = rotated(check_) ^ items_.front().check;
                items_.pop_front();
                if (job->overflowed) {
                    serial_ = job;
                    serialStream_ = std::make_unique<bz_stream>();
                    *serialStream_ = {};
                    const int status = BZ2_bzDecompressInit(serialStream_.get(), 0, 0);
                    if (status != BZ_OK) {
                        serialStream_.reset();
                        reason = reasonOf(status);
                        return Step::failed;
                    }
                    serialStream_->next_in = serial_->stream.data();
                    serialStream_->avail_in = static_cast<unsigned>(serial_->stream.size());
                } else {
                    current_ = job;
                    piece_ = 0;
                    given_ = 0;
                }
                continue;
            }
        }
        // Read on while the workers decode; wait for them only when nothing more can be read.
        if (!memberEnds_ && roomForBlocks()) {
            // Nothing taken or given: the caller reads more.
            if (inputSize == 0 && !inputEnded()) return Step::going;
            if (inputSize > 0) {
                const std::size_t taken = take(input, inputSize);
                input += taken;
                inputSize -= taken;
                if (taken > 0) return Step::going;
                continue;
            }
        }
        // Nothing decoded waits, and the library needs more than there is.
        if (items_.empty()) return Step::going;
        std::unique_lock<std::mutex> guard(lock_);
        const std::shared_ptr<Job> job = items_.front().job;
        const auto queued = std::find(queue_.begin(), queue_.end(), job);
        if (queued != queue_.end()) {
            // A block made again after a merge, which every worker may be too far ahead to take.
            queue_.erase(queued);
            guard.unlock();
            bz_stream stream = {};
            decodeJob(*job, stream);
            guard.lock();
            job->done = true;
            continue;
        }
        finished_.wait(guard, [&job] { return job->done; });
    }
}
