#pragma once

#include <cstddef>
#include <string_view>

/// Cuts UTF-8 text where a reader sees one character end and the next begin (ICU's grapheme
/// clusters), so that a cut never parts a letter from its combining marks or an emoji sequence.
class Graphemes {
public:
    /// text cut to its first count characters.
    static std::string_view cut(std::string_view text, std::size_t count);
    /// The longest start of text, cut between characters, of at most bytes bytes.
    static std::string_view cutToBytes(std::string_view text, std::size_t bytes);
    /// The longest start of text, cut between characters, of at most units UTF-16 units.
    static std::string_view cutToUtf16(std::string_view text, std::size_t units);
    /// How many UTF-16 units text takes: one for each code point, two past U+FFFF.
    static std::size_t utf16Length(std::string_view text);
    /// How many characters text holds.
    static std::size_t count(std::string_view text);
};
