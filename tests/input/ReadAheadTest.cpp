#include "input/ReadAhead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Hands on its pieces one read each, then ends or fails.
class Pieces : public Source {
public:
    Pieces(std::vector<std::string> pieces, bool fails) : pieces_(std::move(pieces)), fails_(fails) {}
    std::int64_t read(char* buffer, std::size_t size) override {
        if (next_ == pieces_.size()) return fails_ ? -1 : 0;
        const std::string& piece = pieces_[next_++];
        EXPECT_LE(piece.size(), size);
        piece.copy(buffer, piece.size());
        return static_cast<std::int64_t>(piece.size());
    }
    std::string errorText() const override { return "broken"; }
    std::string warning() const override { return next_ == pieces_.size() ? "noticed" : ""; }

private:
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
    bool fails_;
};

// Everything read through source in small reads, and the last read's result.
std::string readAll(Source& source, std::int64_t& last) {
    std::string text;
    char buffer[3];
    while ((last = source.read(buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(last));
    return text;
}

}  // namespace

TEST(ReadAhead, HandsOnEveryByteThenTheEndOrTheFailureOfTheSourceBelow) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "ending");
        ReadAhead source(std::make_unique<Pieces>(
            std::vector<std::string>{"From a\n", "x", std::string(100, 'y'), "z\n"}, fails));
        std::int64_t last = 0;
        EXPECT_EQ(readAll(source, last), "From a\nx" + std::string(100, 'y') + "z\n");
        EXPECT_EQ(last, fails ? -1 : 0);
        // The end and the failure stay.
        char byte;
        EXPECT_EQ(source.read(&byte, 1), last);
        if (fails) EXPECT_EQ(source.errorText(), "broken");
        else EXPECT_EQ(source.warning(), "noticed");
    }
}

TEST(ReadAhead, StopsWhenTheReaderLeavesEarly) {
    // More than its blocks hold: the thread must not wait for room forever.
    ReadAhead source(std::make_unique<Pieces>(std::vector<std::string>(64, std::string(1 << 20, 'a')), false));
    char byte;
    EXPECT_EQ(source.read(&byte, 1), 1);
}
