#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/QuotingRule.h"

/// Tells, byte by byte as a body line comes, whether it is a quoted "From " line, one whose
/// first byte (the quoting character) goes: the quoting character, then any run of target bytes
/// from the line's start, then the pattern ("From " or "From"). What it has read of the line
/// it keeps as a count of quoting characters, the few pattern bytes matched, and only those
/// target bytes that follow another target than the quoting character: so a line of nothing
/// but quoting characters, however long, costs no memory, and a mixed run is held up to
/// mostHeldRun bytes.
class QuotingJudge {
public:
    /// The longest run of mixed targets held: a line whose run goes on is not quoted. No mail
    /// program quotes a line that deeply, and memory stays bounded whatever the line.
    static constexpr std::size_t mostHeldRun = 1024 * 1024;

    /// Judges lines by rule's quoting character, targets and pattern.
    explicit QuotingJudge(const QuotingRule& rule);

    /// Removes one level of "From " quoting from a whole line when rule asks for it.
    static void unbitstuffLine(std::string_view& line, const QuotingRule& rule);

    /// Starts a line whose first byte is the quoting character.
    void begin();
    /// Reads the next bytes of the line's text, without its line end: how many of them belong
    /// to the judged start of the line (all of them while undecided).
    std::size_t take(std::string_view text);
    /// Whether the bytes read decide the line; a line that ends undecided is not quoted.
    bool decided() const { return phase_ == Phase::quoted || phase_ == Phase::plain; }
    /// Whether the line is quoted: its first byte goes.
    bool quoted() const { return phase_ == Phase::quoted; }
    /// The judged start of the line as it goes out, without its first byte when quoted, in
    /// pieces handed to write(data, size).
    template <typename Write>
    void writeStart(Write write) const;

private:
    enum class Phase { run, pattern, quoted, plain };

    const char quotingChar_;
    const std::string targets_;
    const std::string_view pattern_;
    Phase phase_ = Phase::run;
    // The start read: quotingChars_ quoting characters, then mixedRun_, then the first
    // matched_ bytes of the pattern.
    std::uint64_t quotingChars_ = 0;
    std::string mixedRun_;
    std::size_t matched_ = 0;
};

template <typename Write>
void QuotingJudge::writeStart(Write write) const {
    // The first byte is a quoting character, unless the quoting character is no target and so
    // starts the pattern itself.
    bool dropFirst = quoted();
    std::string_view matched = pattern_.substr(0, matched_);
    if (dropFirst && quotingChars_ == 0) {
        matched.remove_prefix(1);
        dropFirst = false;
    }
    std::uint64_t count = quotingChars_ - (dropFirst ? 1 : 0);
    const std::string same(static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096)),
                           quotingChar_);
    while (count > 0) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096));
        write(same.data(), size);
        count -= size;
    }
    if (!mixedRun_.empty()) write(mixedRun_.data(), mixedRun_.size());
    if (!matched.empty()) write(matched.data(), matched.size());
}
