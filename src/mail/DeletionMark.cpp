/*
 * Gathers the start of each header line from its pieces and judges the line once the next one
 * begins. The last line has no successor, so deleted() judges it on request. Once set, the mark
 * stays.
 */
#include "mail/DeletionMark.h"

#include "mail/Ascii.h"
#include "mail/Mail.h"

namespace {

constexpr unsigned expungedFlag = 0x0008;

// The hex digits after any blanks; what follows them does not count.
bool hasExpungedFlag(std::string_view value) {
    // With nothing but blanks this is npos, so the loop is skipped and zero digits mean no flag.
    // "0009" gives 9, which contains 8, so it counts.
    std::size_t at = value.find_first_not_of(" \t");
    unsigned flags = 0;
    int digits = 0;
    for (; at < value.size() && Ascii::hexValue(value[at]) >= 0 && digits < 8; ++at, ++digits)
        flags = flags * 16 + static_cast<unsigned>(Ascii::hexValue(value[at]));
    return digits > 0 && (flags & expungedFlag) != 0;
}

}  // namespace

void DeletionMark::readHeader(std::string_view text, bool startsLine) {
    if (startsLine) {
        if (marksDeleted(line_)) deleted_ = true;
        line_.clear();
    }
    // Pieces past the limit are dropped, so a huge line costs no more than longestLine bytes here.
    if (line_.size() < longestLine) line_.append(text.substr(0, longestLine - line_.size()));
}

bool DeletionMark::marksDeleted(std::string_view line) {
    for (const std::string_view key : {"status:", "x-status:"}) {
        if (Mail::isField(line, key))
            return line.substr(key.size()).find('D') != std::string_view::npos;
    }
    constexpr std::string_view mozillaKey = "x-mozilla-status:";
    return Mail::isField(line, mozillaKey) && hasExpungedFlag(line.substr(mozillaKey.size()));
}
