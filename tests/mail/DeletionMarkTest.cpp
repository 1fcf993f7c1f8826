/*
 * Checks which header lines make DeletionMark report a message as deleted. Each case runs with its
 * lines cut into pieces of 1, 4 and 100 bytes, since the answer must not depend on where a line is
 * cut.
 */
#include "mail/DeletionMark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The header lines, each handed on in pieces of at most pieceSize bytes.
bool deleted(const std::vector<std::string>& lines, std::size_t pieceSize) {
    DeletionMark mark;
    for (const std::string& line : lines) {
        // The test for at == 0 lets an empty line through once. The same test tells readHeader
        // that a line begins: "Status: D" in pieces of 4 arrives as "Stat", "us: " and "D", and
        // only "Stat" is flagged as a start.
        for (std::size_t at = 0; at == 0 || at < line.size(); at += pieceSize)
            mark.readHeader(std::string_view(line).substr(at, pieceSize), at == 0);
    }
    return mark.deleted();
}

}  // namespace

TEST(DeletionMark, TheExpungedFlagOrTheDFlagMarksAMessageDeleted) {
    struct Case {
        std::vector<std::string> lines;
        bool expected;
    };
    // The Mozilla status is hexadecimal and its bit 0x0008 counts: 0009 has it, 0080 and 8000 do
    // not. A mark once found stays, whatever a later line says. The flag must be a capital D, and
    // a continuation line is not searched for it.
    const std::vector<Case> cases = {
        {{"X-Mozilla-Status: 0008"}, true},
        {{"X-Mozilla-Status: 0009"}, true},
        {{"X-Mozilla-Status: 000f"}, true},
        {{"X-Mozilla-Status: 000F"}, true},
        {{"X-Mozilla-Status: 0001"}, false},
        {{"X-Mozilla-Status: 8000"}, false},
        {{"X-Mozilla-Status: 0080"}, false},
        {{"X-Mozilla-Status: 0009\r"}, true},
        {{"x-mozilla-status:0009"}, true},
        {{"X-Mozilla-Status: 0001", "Subject: 0009"}, false},
        {{"X-Mozilla-Status: zz08"}, false},
        {{"X-Mozilla-Status:"}, false},
        {{"X-Mozilla-Status2: 00000008"}, false},
        {{"X-Mozilla-Status: 0009", "X-Mozilla-Status2: 00000000"}, true},
        {{"Status: RO"}, false},
        {{"Status: D"}, true},
        {{"Status: ROD"}, true},
        {{"status: D"}, true},
        {{"Status: d"}, false},
        {{"X-Status: AF"}, false},
        {{"X-Status: DF"}, true},
        {{"X-Status: D", "X-Status: A"}, true},
        {{"Subject: D", "To: D"}, false},
        {{"X-Statuses: D"}, false},
        {{" Status: D"}, false},
        {{"Status: RO", "\tD"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        for (const std::size_t pieceSize : {std::size_t(1), std::size_t(4), std::size_t(100)}) {
            // The last case has no lines, and front() must not be called on an empty vector.
            SCOPED_TRACE((c.lines.empty() ? std::string() : c.lines.front()) + ", pieces of " +
                         std::to_string(pieceSize));
            EXPECT_EQ(deleted(c.lines, pieceSize), c.expected);
        }
    }
}
