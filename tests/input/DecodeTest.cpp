/*
 * Checks that compressed mailboxes decode to the right text, end or failure, and warning, however
 * their bytes are cut up. An in-memory source hands the stream on in small pieces, a decoder built
 * on top of it is read five bytes at a time, and the result is compared with the plain mailbox.
 * The fixed streams hold two members a format, so they test both the joint between members and,
 * once cut apart there, what may follow the first. Warnings are compared after the source has been
 * read to its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/Mailbox.h"
#include "input/ZlibGzip.h"

namespace {

// Hands on a stream in pieces of at most pieceSize bytes, one a read.
class Trickle : public Source {
public:
    Trickle(std::string bytes, std::size_t pieceSize) : bytes_(std::move(bytes)), pieceSize_(pieceSize) {}
    // Gives the least of the room, the piece size and what is left: 10 bytes in pieces of 7 come
    // as 7, 3 and then 0, the end. It has no failing result, so a negative count in these tests
    // comes from the decoder above.
    std::int64_t read(char* buffer, std::size_t size) override {
        const std::size_t count = std::min({size, pieceSize_, bytes_.size() - taken_});
        // At the end taken_ equals the size, which copy accepts, copying nothing; a larger
        // position would throw.
        bytes_.copy(buffer, count, taken_);
        taken_ += count;
        return static_cast<std::int64_t>(count);
    }
    std::string errorText() const override { return "broken"; }

private:
    std::string bytes_;
    std::size_t pieceSize_;
    std::size_t taken_ = 0;
};

std::string readAll(Source& source) {
    std::string text;
    // Smaller than the decoded text, so a decoder has to keep its place in the output from one
    // call to the next.
    char buffer[5];
    std::int64_t count;
    while ((count = source.read(buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    // Tells an end from a failure. The check doesn't stop the test, so the text read so far is
    // still returned and compared.
    EXPECT_EQ(count, 0) << source.errorText();
    return text;
}

// Everything read through source, and the last read's result.
std::string readToEnd(Source& source, std::int64_t& last) {
    std::string text;
    char buffer[5];
    // Leaves 0 in last for an end and a negative number for a failure. Text that came before a
    // failure is kept, since the rows below expect it.
    while ((last = source.read(buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(last));
    return text;
}

struct Case {
    std::string format;
    std::string stream;
};

using std::string_literals::operator""s;

// Two members of "From a ... first" and "From b ... second" in each format.
const std::vector<Case>& twoMembers() {
    // The streams contain NUL bytes, so the s suffix matters: it keeps the literal's full length,
    // where a conversion from a plain literal would stop at the first NUL.
    static const std::vector<Case> cases = {
        {"gzip",
         "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x73\x2b\xca\xcf\x55\x48\xe4\x0a\x2e\x4d\xca\x4a\x4d\x2e"
         "\xb1\x52\xc8\xcf\x4b\xe5\xe2\x4a\xcb\x2c\x2a\x2e\xe1\x02\x00\x0c\x5a\x85\x6d\x1b\x00\x00\x00\x1f"
         "\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x73\x2b\xca\xcf\x55\x48\xe2\x0a\x2e\x4d\xca\x4a\x4d\x2e\xb1"
         "\x52\x28\x29\xcf\xe7\xe2\x2a\x4e\x4d\xce\xcf\x4b\xe1\x02\x00\x22\x90\x5e\x1d\x1c\x00\x00\x00"s},
        {"bzip2",
         "\x42\x5a\x68\x39\x31\x41\x59\x26\x53\x59\x11\x76\xed\xec\x00\x00\x03\xdf\x80\x00\x10\x40\x00\x00"
         "\x10\x01\x00\x08\x00\x3b\x33\x9e\x00\x20\x00\x31\x4c\x98\x99\x06\x46\x11\x0d\x19\x03\x13\x6a\x66"
         "\x54\xd9\x2e\x64\x81\x62\x30\xed\xe2\x9d\x3c\x98\x03\xe2\xee\x48\xa7\x0a\x12\x02\x2e\xdd\xbd\x80"
         "\x42\x5a\x68\x39\x31\x41\x59\x26\x53\x59\xfb\x37\x77\xd0\x00\x00\x03\xdf\x80\x00\x10\x40\x00\x00"
         "\x10\x01\x00\x08\x00\x1e\x13\x9e\x80\x20\x00\x31\x4d\x32\x31\x31\x31\x08\x86\x86\x83\xd4\xc6\xa0"
         "\xd3\x2f\x73\x0a\x8d\x21\x1e\x63\x81\x09\x32\x2c\x0b\xfc\x5d\xc9\x14\xe1\x42\x43\xec\xdd\xdf\x40"s},
        {"xz",
         "\xfd\x37\x7a\x58\x5a\x00\x00\x04\xe6\xd6\xb4\x46\x02\x00\x21\x01\x16\x00\x00\x00\x74\x2f\xe5\xa3"
         "\x01\x00\x1a\x46\x72\x6f\x6d\x20\x61\x0a\x53\x75\x62\x6a\x65\x63\x74\x3a\x20\x6f\x6e\x65\x0a\x0a"
         "\x66\x69\x72\x73\x74\x0a\x00\x00\x58\xd6\xb1\x3d\x5e\xfd\xaa\x56\x00\x01\x33\x1b\xf7\x19\x88\x5e"
         "\x1f\xb6\xf3\x7d\x01\x00\x00\x00\x00\x04\x59\x5a\xfd\x37\x7a\x58\x5a\x00\x00\x04\xe6\xd6\xb4\x46"
         "\x02\x00\x21\x01\x16\x00\x00\x00\x74\x2f\xe5\xa3\x01\x00\x1b\x46\x72\x6f\x6d\x20\x62\x0a\x53\x75"
         "\x62\x6a\x65\x63\x74\x3a\x20\x74\x77\x6f\x0a\x0a\x73\x65\x63\x6f\x6e\x64\x0a\x00\x1e\xf6\x0d\xb6"
         "\x48\x96\x9b\xc1\x00\x01\x34\x1c\x93\x1a\xad\x8f\x1f\xb6\xf3\x7d\x01\x00\x00\x00\x00\x04\x59\x5a"s},
        {"zstd",
         "\x28\xb5\x2f\xfd\x04\x58\xd9\x00\x00\x46\x72\x6f\x6d\x20\x61\x0a\x53\x75\x62\x6a\x65\x63\x74\x3a"
         "\x20\x6f\x6e\x65\x0a\x0a\x66\x69\x72\x73\x74\x0a\xc2\xa6\x40\x5f\x28\xb5\x2f\xfd\x04\x58\xe1\x00"
         "\x00\x46\x72\x6f\x6d\x20\x62\x0a\x53\x75\x62\x6a\x65\x63\x74\x3a\x20\x74\x77\x6f\x0a\x0a\x73\x65"
         "\x63\x6f\x6e\x64\x0a\x76\xc0\x1c\xff"s},
    };
    return cases;
}

// What the two members decode to, joined with nothing between: 27 bytes from the first and 28 from
// the second.
const std::string mailbox = "From a\nSubject: one\n\nfirst\nFrom b\nSubject: two\n\nsecond\n";

}  // namespace

// Two members of "From a ... first" and "From b ... second": a decoder that loses bytes when it
// reads more of the stream, or at the start of the second member, gives other text.
TEST(Decode, TwoMembersInAnyPiecesGiveTheWholeMailbox) {
    for (const Case& c : twoMembers()) {
        // One byte a read splits every header and trailer field; the whole stream at once puts the
        // end of one member and the start of the next in the same read.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.stream.size()}) {
            SCOPED_TRACE(c.format + " in pieces of " + std::to_string(piece));
            const std::unique_ptr<Source> source = uncompressed(std::make_unique<Trickle>(c.stream, piece));
            EXPECT_EQ(readAll(*source), mailbox);
            EXPECT_EQ(source->warning(), "");
        }
    }
}

// zlib, which the Windows program inflates gzip with, on a build that may prefer ISA-L.
TEST(Decode, ZlibInflatesTwoMembersInAnyPieces) {
    // Relies on gzip being the first entry of the table.
    const std::string& stream = twoMembers().front().stream;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        ZlibGzip source(std::make_unique<Trickle>(stream, piece));
        EXPECT_EQ(readAll(source), mailbox);
    }
}

// What follows the first member, read a byte at a time and whole: a loop that judges those
// bytes before it has enough of them, or takes padding or text for garbage, ends otherwise.
TEST(Decode, AfterAStreamComePaddingTextAnotherStreamOrAFailure) {
    struct Row {
        std::string name;
        std::string after;
        std::string text;
        std::int64_t last;
        std::string warning;
    };
    // The first member's text alone, the 27 bytes before "From b".
    const std::string one = mailbox.substr(0, mailbox.find("From b"));
    for (const Case& c : twoMembers()) {
        // Both members of a format begin with the same three bytes, so their next occurrence after
        // position 0 is where the second starts: 47 for gzip. New streams must not hold those
        // bytes inside the first member.
        const std::size_t split = c.stream.find(c.stream.substr(0, 3), 1);
        const std::string first = c.stream.substr(0, split);
        const std::string second = c.stream.substr(split);
        // Each row gives the bytes put after the first member, then the expected text, last result
        // and warning. Junk at the very end costs a warning, but junk with a stream behind it must
        // fail, as must a stream cut after four bytes. Even then the first member's text has to
        // come out before the failure.
        const std::vector<Row> rows = {
            {"nothing", "", one, 0, ""},
            {"NUL padding", std::string(9, '\0'), one, 0, ""},
            {"a mailbox's text", "From c\n\nthird\n", one + "From c\n\nthird\n", 0, ""},
            {"garbage", "junk", one, 0, "trailing garbage ignored"},
            {"garbage, then a stream", "junk" + second, one, -1, ""},
            {"a stream cut in its header", second.substr(0, 4), one, -1, ""},
            {"a stream", second, mailbox, 0, ""},
        };
        for (const Row& row : rows) {
            for (const std::size_t piece : {std::size_t{1}, first.size() + row.after.size()}) {
                SCOPED_TRACE(c.format + " then " + row.name + " in pieces of " + std::to_string(piece));
                const std::unique_ptr<Source> source =
                    uncompressed(std::make_unique<Trickle>(first + row.after, std::max<std::size_t>(piece, 1)));
                std::int64_t last = 0;
                EXPECT_EQ(readToEnd(*source, last), row.text);
                EXPECT_EQ(last, row.last) << source->errorText();
                // The empty warning in the failing rows is a filler and isn't compared.
                if (row.last == 0) {
                    EXPECT_EQ(source->warning(), row.warning);
                }
            }
        }
    }
}
