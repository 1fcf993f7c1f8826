#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The header fields a manifest row shows, read as the header's lines come: the first
/// Message-ID, Date, From, To and Subject fields as written, their folded lines joined.
class HeaderRecord {
public:
    /// How much of a field is kept; a row has no use for more.
    static constexpr std::size_t mostFieldBytes = 16 * 1024;

    /// Takes the text of a header line, or of a piece of it, without its line end.
    void readHeader(std::string_view text, bool startsLine);
    /// The header is complete, also where no empty line ended it.
    void end();

    /// The fields' values, trimmed; empty where the header has none.
    std::string messageId;
    std::string date;
    std::string from;
    std::string to;
    std::string subject;

private:
    std::string* field_ = nullptr;
    // Which of the fields were seen, one bit each, so that only the first of each counts.
    unsigned seen_ = 0;
};
