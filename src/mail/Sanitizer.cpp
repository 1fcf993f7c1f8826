#include "mail/Sanitizer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace {

// White space of the C locale.
bool isSpace(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

}  // namespace

// A run becomes "_" unless trimming takes it away: at the start or the end of the text, a run
// of white space alone. A run between two letters or digits always stays.
void Sanitizer::add(std::string_view piece) {
    for (std::size_t index = 0; index < piece.size();) {
        if (full()) return;
        const char byte = piece[index];
        if (!keeps(byte)) {
            inRun_ = true;
            runHasNonSpace_ = runHasNonSpace_ || !isSpace(byte);
            ++index;
            continue;
        }
        if (inRun_ && (!trimmed_ || started_ || runHasNonSpace_)) name_ += '_';
        if (full()) return;
        inRun_ = false;
        runHasNonSpace_ = false;
        started_ = true;
        // A word's letters and digits go in at once, as far as there is room.
        std::size_t end = index + 1;
        while (end < piece.size() && keeps(piece[end])) ++end;
        name_.append(piece.substr(index, std::min(end - index, longest_ - name_.size())));
        index = end;
    }
}

std::string Sanitizer::result() const {
    if (inRun_ && !full() && (!trimmed_ || runHasNonSpace_)) return name_ + '_';
    return name_;
}

std::string Sanitizer::ofText(std::string_view text, std::size_t longest) {
    constexpr std::uint32_t kept = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    std::string name;
    std::size_t characters = 0;
    bool inRun = false;
    const auto size = static_cast<int32_t>(text.size());
    for (int32_t index = 0; index < size && characters < longest;) {
        const int32_t start = index;
        UChar32 character;
        U8_NEXT(text.data(), index, size, character);
        if (character >= 0 && (U_GET_GC_MASK(character) & kept) != 0) {
            name.append(text.substr(static_cast<std::size_t>(start),
                                    static_cast<std::size_t>(index - start)));
            ++characters;
            inRun = false;
        } else if (!inRun) {
            name += '_';
            ++characters;
            inRun = true;
        }
    }
    return name;
}

std::string_view Sanitizer::cut(std::string_view name, std::size_t characters) {
    std::size_t end = 0;
    for (; end < name.size(); ++end) {
        // A byte that does not continue a character starts the next one.
        if ((static_cast<unsigned char>(name[end]) & 0xC0) != 0x80 && characters-- == 0) break;
    }
    return name.substr(0, end);
}
