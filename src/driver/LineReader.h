#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/Source.h"

/// Reads a mailbox in blocks and hands it on in chunks that end at a line end: a line that
/// reaches past the end of a block is moved to the front of the next one, so that it is cut
/// between chunks only when it is longer than a whole block, and never between a carriage
/// return and a line feed.
///
/// Lines end in a line feed, except in a mailbox whose start (its first 64 KiB, whatever the
/// block size, and the byte after them when they end in a carriage return) holds a carriage
/// return but no line feed: one written with the carriage return alone as its line end, as
/// classic Mac OS mail programs did.
class LineReader {
public:
    /// How much of the mailbox tells its line end.
    static constexpr std::size_t sniffedSize = 64 * 1024;

    /// Reads input, which stays the caller's, in blocks of blockSize bytes.
    LineReader(Source& input, std::size_t blockSize);

    /// Reads input from its start as a new mailbox, in the blocks of the one before: a store
    /// of many tiny mailboxes allocates them once.
    void restart(Source& input);

    /// Sets chunk to the next whole lines, each with its line end; or to a piece of a line
    /// longer than a block, or the text after the last line end, which have none. Valid until
    /// the next call. False at the end of input or on a read error, which failed() tells apart.
    bool next(std::string_view& chunk);
    /// Whether reading stopped because a read failed.
    bool failed() const { return failed_; }
    /// The byte that ends the mailbox's lines, known once next() has handed on a chunk.
    char lineEnd() const { return lineEnd_; }
    /// Whether the input is known to have ended or failed, so that next() reads no more of it.
    bool readAll() const { return ended_ || failed_ || startEnded_ || startFailed_; }

private:
    void sniff();
    std::int64_t read(char* buffer, std::size_t size);

    Source* input_;
    const std::size_t blockSize_;
    std::unique_ptr<char[]> block_;
    // The bytes of the block not yet handed on.
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    // The start of the mailbox, read before anything to tell its line end, and handed on first.
    bool sniffed_ = false;
    // Allocated at the first sniff and kept for the next mailbox.
    std::unique_ptr<char[]> start_;
    std::size_t startSize_ = 0;
    std::size_t startTaken_ = 0;
    // Whether reading the start already met the end of input or a read error.
    bool startEnded_ = false;
    bool startFailed_ = false;
    char lineEnd_ = '\n';
};
