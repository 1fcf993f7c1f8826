/*
 * Walks UTF-8 text from one character boundary to the next, for cutting and counting. One helper
 * passes the byte offset of each boundary to a callback, which returns false to stop; each cut
 * remembers the last offset that fitted. The cuts return views into the caller's bytes, so that
 * text must outlive them.
 */
#include "mail/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace {

// Calls step with the byte offset of every boundary after the start until it returns false.
template <typename Step>
void eachBoundary(std::string_view text, Step step) {
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    const std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        // Without the break rules, every code point is a character.
        utext_close(utext);
        // The end of the text counts as a boundary and is tested before text[index] would be read
        // past it. For the bytes C3 A9 61, index 1 is a continuation byte and is passed over, and
        // 2 and 3 are reported.
        for (std::size_t index = 1; index <= text.size(); ++index) {
            if (index == text.size() || (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80)
                if (!step(index)) return;
        }
        return;
    }
    // The iterator walks the UTF-8 itself, so its positions are byte offsets; utext has to stay
    // open until the loop is done.
    breaks->setText(utext, status);
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        if (!step(static_cast<std::size_t>(end))) break;
    }
    utext_close(utext);
}

}  // namespace

std::string_view Graphemes::cut(std::string_view text, std::size_t count) {
    // A character takes at least one byte, so a count this large cannot cut anything.
    if (count >= text.size()) return text;
    std::size_t cutAt = 0;
    std::size_t seen = 0;
    eachBoundary(text, [&](std::size_t end) {
        if (seen == count) return false;
        ++seen;
        cutAt = end;
        return true;
    });
    return text.substr(0, cutAt);
}

std::string_view Graphemes::cutToBytes(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t cutAt = 0;
    eachBoundary(text, [&](std::size_t end) {
        // A character that ends past the limit is left out whole: with 3 bytes for "abé", whose
        // boundaries are 1, 2 and 4, the result is "ab".
        if (end > bytes) return false;
        cutAt = end;
        return true;
    });
    return text.substr(0, cutAt);
}

std::string_view Graphemes::cutToUtf16(std::string_view text, std::size_t units) {
    if (utf16Length(text) <= units) return text;
    std::size_t cutAt = 0;
    std::size_t taken = 0;
    eachBoundary(text, [&](std::size_t end) {
        // Measures only the character just passed and adds it to the running total.
        const std::size_t next = taken + utf16Length(text.substr(cutAt, end - cutAt));
        if (next > units) return false;
        taken = next;
        cutAt = end;
        return true;
    });
    return text.substr(0, cutAt);
}

std::size_t Graphemes::utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        // Each lead byte starts a code point; one of four bytes takes a surrogate pair.
        if ((value & 0xC0) != 0x80) units += value >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::size_t Graphemes::count(std::string_view text) {
    std::size_t seen = 0;
    eachBoundary(text, [&](std::size_t) {
        ++seen;
        return true;
    });
    return seen;
}
