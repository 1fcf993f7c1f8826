#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/InputFile.h"

/// Reads a mailbox in blocks and hands it on in chunks that end at a line feed: a line that
/// reaches past the end of a block is moved to the front of the next one, so that it is cut
/// between chunks only when it is longer than a whole block, and never between a carriage
/// return and a line feed.
class LineReader {
public:
    /// Reads input, which stays the caller's, in blocks of blockSize bytes.
    LineReader(InputFile& input, std::size_t blockSize);

    /// Sets chunk to the next whole lines, each with its line feed; or to a piece of a line
    /// longer than a block, or the text after the last line feed, which have none. Valid until
    /// the next call. False at the end of input or on a read error, which failed() tells apart.
    bool next(std::string_view& chunk);
    /// Whether reading stopped because a read failed.
    bool failed() const { return failed_; }

private:
    InputFile& input_;
    const std::size_t blockSize_;
    std::unique_ptr<char[]> block_;
    // The bytes of the block not yet handed on.
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};
