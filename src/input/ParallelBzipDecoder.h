#pragma once

#include <bzlib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input/MemberDecoder.h"

/// The most workers: each holds about 5 MiB (libbzip2's 3.6 MB table, a block's output and
/// its compressed bytes), and fifteen took 117 MiB in all on mail.
constexpr unsigned maximumBzipWorkers = 15;

/// The mailbox inside bzip2 streams, one or several in a row, whose blocks are decoded side
/// by side: each block is found by its bit-aligned magic, made a stream of its own and decoded
/// by libbzip2 on a worker; the output is handed on in the blocks' order, and every block's
/// and every stream's check is made. A magic that turns up inside a block's bits is told from
/// a real one by the decoding.
class ParallelBzipDecoder : public MemberDecoder {
public:
    /// Reads the streams from compressed, which becomes this object's, on workers threads.
    ParallelBzipDecoder(std::unique_ptr<Source> compressed, unsigned workers);
    /// Stops the workers once each has finished its block.
    ~ParallelBzipDecoder() override;
    ParallelBzipDecoder(const ParallelBzipDecoder&) = delete;
    ParallelBzipDecoder& operator=(const ParallelBzipDecoder&) = delete;

    /// A piece of a block's output, from the pieces the decoder keeps for its workers.
    struct Piece {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };

    /// One block made a stream of its own, and what decoding it gave.
    struct Job {
        /// Gives the pieces it still holds back to their decoder.
        ~Job();
        // Where the pieces go back to.
        ParallelBzipDecoder* owner = nullptr;
        std::string stream;
        std::vector<Piece> output;
        // The library's last status: BZ_STREAM_END when the block was whole and its check held.
        int status = 0;
        // The output grew past what a job may hold: the block is decoded again as it is read.
        bool overflowed = false;
        // Guarded by the decoder's lock.
        bool done = false;
    };

private:
    // A block, from its magic to the next magic, or the end of a stream, in their order.
    struct Item {
        bool streamEnd = false;
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        char level = '9';
        // A block's check, or the stream's as it stands after the stream's last block.
        std::uint32_t check = 0;
        std::shared_ptr<Job> job;
    };

    Step decode(const std::uint8_t*& input, std::size_t& inputSize, std::uint8_t*& output,
                std::size_t& outputSize, std::string& reason) override;
    void restart() override;

    std::size_t take(const std::uint8_t* input, std::size_t size);
    std::size_t scan();
    bool findMagic(bool& streamEnd, std::uint64_t& at);
    std::uint64_t bits(std::uint64_t at, unsigned count) const;
    std::uint8_t byteAt(std::uint64_t at) const { return static_cast<std::uint8_t>(pending_[at - base_]); }
    std::uint64_t frontier() const { return base_ + pending_.size(); }
    void addBlock(std::uint64_t start, std::uint64_t end, bool submitted);
    std::shared_ptr<Job> jobOf(std::uint64_t start, std::uint64_t end, char level);
    bool merge(std::string& reason);
    bool mergeable(const Item& failed);
    bool roomForBlocks() const;
    void submit(const std::shared_ptr<Job>& job);
    void work();
    void decodeJob(Job& job, bz_stream& stream);
    std::unique_ptr<char[]> takePiece(const Job& job);
    void setFront(const Job* job);
    void givePiece(std::unique_ptr<char[]> piece);

    std::vector<std::thread> workers_;
    std::mutex lock_;
    // Guarded by lock_: the jobs not yet taken by a worker, and whether the workers must stop.
    std::condition_variable wanted_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool stopping_ = false;
    // Guarded by lock_: pieces handed on and kept for the next blocks, so that the blocks'
    // output reuses the same memory instead of scattering it over the workers' heaps.
    std::vector<std::unique_ptr<char[]>> spare_;
    // Guarded by lock_: the pieces that jobs hold, and the job handed on next, the only one that
    // may take more past the bound (so that the reader never waits for a job that waits).
    std::condition_variable pieceFreed_;
    std::size_t piecesOut_ = 0;
    const Job* front_ = nullptr;

    // The compressed bytes from base_ on (counted from the start of the stream in a row that
    // began this member), and the next bit where a magic may begin.
    std::string pending_;
    std::uint64_t base_ = 0;
    std::uint64_t scanned_ = 0;
    // The byte where the current stream's header begins, and whether it is read.
    std::uint64_t header_ = 0;
    bool headerRead_ = false;
    char level_ = '9';
    // Where the block being read began, when one is.
    bool open_ = false;
    std::uint64_t openStart_ = 0;
    // An end-of-stream magic found, whose check and padding are not all read yet.
    bool atStreamEnd_ = false;
    std::uint64_t streamEnd_ = 0;
    // No stream follows the last end found, as far as the bytes show: the member ends there.
    bool memberEnds_ = false;
    std::deque<Item> items_;
    // The stream's check made of the blocks handed on so far.
    std::uint32_t check_ = 0;
    // The block whose output is being handed on, its piece being handed on and how much of it.
    std::shared_ptr<Job> current_;
    std::size_t piece_ = 0;
    std::size_t given_ = 0;
    // An overflowed block, decoded here as it is handed on.
    std::shared_ptr<Job> serial_;
    std::unique_ptr<bz_stream> serialStream_;
};
