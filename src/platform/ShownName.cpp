#include "platform/ShownName.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace {

constexpr std::string_view ellipsis = "\xe2\x80\xa6";

// The escapes C writes for the control bytes that have one; the rest get three octal digits.
void appendEscaped(std::string& shown, unsigned char byte) {
    static constexpr char named[] = "abtnvfr";
    shown += '\\';
    if (byte >= '\a' && byte <= '\r') {
        shown += named[byte - '\a'];
        return;
    }
    shown += static_cast<char>('0' + (byte >> 6));
    shown += static_cast<char>('0' + ((byte >> 3) & 7));
    shown += static_cast<char>('0' + (byte & 7));
}

// The columns of one character; a byte of invalid UTF-8 takes one, as its escape would.
std::size_t columnsOf(UChar32 character) {
    if (character < 0) return 1;
    const auto category = u_charType(character);
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
        category == U_FORMAT_CHAR || category == U_CONTROL_CHAR)
        return 0;
    // Hangul vowels and final consonants join the syllable before them.
    const auto hangul = u_getIntPropertyValue(character, UCHAR_HANGUL_SYLLABLE_TYPE);
    if (hangul == U_HST_VOWEL_JAMO || hangul == U_HST_TRAILING_JAMO) return 0;
    const auto width = u_getIntPropertyValue(character, UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// The character of text that begins at offset, and the offset after it.
UChar32 characterAt(std::string_view text, std::size_t& offset) {
    UChar32 character;
    const auto size = static_cast<std::int32_t>(text.size());
    auto index = static_cast<std::int32_t>(offset);
    U8_NEXT(text.data(), index, size, character);
    offset = static_cast<std::size_t>(index);
    return character;
}

}  // namespace

std::string ShownName::of(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t start = at;
        // Invalid UTF-8 comes back as a negative character, and is escaped byte by byte.
        const UChar32 character = characterAt(name, at);
        const bool control = character < 0x20 || (character >= 0x7f && character < 0xa0);
        if (!control) {
            shown.append(name.substr(start, at - start));
            continue;
        }
        for (std::size_t byte = start; byte < at; ++byte)
            appendEscaped(shown, static_cast<unsigned char>(name[byte]));
    }
    return shown;
}

std::size_t ShownName::columns(std::string_view text) {
    std::size_t total = 0;
    for (std::size_t at = 0; at < text.size();) total += columnsOf(characterAt(text, at));
    return total;
}

std::string_view ShownName::head(std::string_view text, std::size_t columns) {
    std::size_t used = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        used += columnsOf(characterAt(text, at));
        if (used > columns) return text.substr(0, start);
    }
    return text;
}

std::string ShownName::tail(std::string_view text, std::size_t columns) {
    const std::size_t total = ShownName::columns(text);
    if (total <= columns) return std::string(text);
    if (columns == 0) return {};
    // The tail begins at the first character that takes a column and after which the rest
    // fits beside the ellipsis, so that no mark is left without its letter.
    std::size_t before = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const std::size_t width = columnsOf(characterAt(text, at));
        if (width > 0 && total - before <= columns - 1)
            return std::string(ellipsis).append(text.substr(start));
        before += width;
    }
    return std::string(ellipsis);
}
