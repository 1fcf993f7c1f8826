#pragma once

#include <string>
#include <string_view>

/// Whether a message's header marks it as deleted by its mail program but not yet removed:
/// Thunderbird's "X-Mozilla-Status:" with the expunged flag (0x0008) among its four hex
/// digits, or a "D" among the flags of "Status:" or "X-Status:", as mutt and other mbox
/// writers set them. Takes the header as the splitter streams it, in pieces of lines.
class DeletionMark {
public:
    /// How much of a header line counts: more than any of these fields holds.
    static constexpr std::size_t longestLine = 64;

    /// Takes the text of a header line, or of a piece of it, without its line end.
    void readHeader(std::string_view text, bool startsLine);
    /// Whether the header read so far marks the message as deleted.
    bool deleted() const { return deleted_ || marksDeleted(line_); }

private:
    static bool marksDeleted(std::string_view line);

    bool deleted_ = false;
    // The start of the header line being read.
    std::string line_;
};
