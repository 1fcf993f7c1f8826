#include "mail/AsciiNames.h"

#include <algorithm>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "platform/Fatal.h"

namespace {

// Every script to Latin, then Latin's letters to their ASCII forms ("ß" to "ss", "é" to "e").
constexpr const char* rules = "Any-Latin; Latin-ASCII";

}  // namespace

AsciiNames::AsciiNames() {
    UErrorCode error = U_ZERO_ERROR;
    transliterator_.reset(
        icu::Transliterator::createInstance(rules, UTRANS_FORWARD, error));
    if (U_FAILURE(error) || !transliterator_)
        throw Failure(std::string("--ascii-names: the transliteration is missing: ") +
                      u_errorName(error));
}

AsciiNames::~AsciiNames() = default;
AsciiNames::AsciiNames(AsciiNames&&) noexcept = default;

std::string AsciiNames::of(std::string_view text) const {
    // Most text is ASCII already, and the rules are slow to run.
    if (std::all_of(text.begin(), text.end(),
                    [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
        return std::string(text);
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    transliterator_->transliterate(unicode);
    std::string result;
    unicode.toUTF8String(result);
    return result;
}
