#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

/// Reads a stream line by line in large blocks. A line is the bytes up to the next line feed,
/// which belongs to no line; text after the last line feed makes a last line of its own.
class LineReader {
public:
    explicit LineReader(std::istream& input);

    /// Sets line to the next line, valid until the next call; false at the end of input or on
    /// a read error, which failed() then tells apart.
    bool nextLine(std::string_view& line);
    /// Whether reading stopped because the stream reported an error.
    bool failed() const { return failed_; }

private:
    bool refill();

    std::istream& input_;
    std::unique_ptr<char[]> block_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    // A line that spans blocks is gathered here.
    std::string carried_;
    bool carriedReturned_ = false;
    bool failed_ = false;
};
