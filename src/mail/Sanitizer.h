#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The one rule that turns text into the bytes of a file name: every run of bytes other than
/// ASCII letters and digits becomes one "_". The text may come in pieces, so that a header
/// line is never held to be named; only the first `longest` bytes of the result are kept.
class Sanitizer {
public:
    /// Whether byte stands in a name as it is: the ASCII letters and digits, whatever locale
    /// the process may be in.
    static bool keeps(unsigned char byte) {
        return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
               (byte >= 'a' && byte <= 'z');
    }

    /// The name of a decoded text in UTF-8: every run of characters other than the letters,
    /// marks and digits of any script becomes one "_"; the first longest characters are kept.
    static std::string ofText(std::string_view text, std::size_t longest);
    /// name cut to its first characters characters (of UTF-8; bytes where it is ASCII).
    static std::string_view cut(std::string_view name, std::size_t characters);

    /// With trimmed set, white space at the start and end of the text is left out first.
    Sanitizer(std::size_t longest, bool trimmed) : longest_(longest), trimmed_(trimmed) {}

    /// Takes the next piece of the text.
    void add(std::string_view piece);
    /// The sanitized text so far, as if the text ended here.
    std::string result() const;

private:
    bool full() const { return name_.size() >= longest_; }

    std::size_t longest_;
    bool trimmed_;
    std::string name_;
    // Whether a letter or digit has come, and the run of other bytes since the last one.
    bool started_ = false;
    bool inRun_ = false;
    bool runHasNonSpace_ = false;
};
