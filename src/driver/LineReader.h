#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

/// Reads a file line by line in large blocks. A line is the bytes up to the next line feed,
/// which belongs to no line; text after the last line feed makes a last line of its own.
class LineReader {
public:
    /// Reads from the open file descriptor, which stays the caller's.
    explicit LineReader(int descriptor);

    /// Sets line to the next line, valid until the next call; false at the end of input or on
    /// a read error, which failed() then tells apart.
    bool nextLine(std::string_view& line);
    /// Whether reading stopped because a read failed.
    bool failed() const { return failed_; }

private:
    bool refill();

    const int descriptor_;
    std::unique_ptr<char[]> block_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    // A line that spans blocks is gathered here.
    std::string carried_;
    bool carriedReturned_ = false;
    bool ended_ = false;
    bool failed_ = false;
};
