#include "mail/TakenNames.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdint>

#include "mail/Mail.h"
#include "mail/Naming.h"
#include "mail/Sanitizer.h"

namespace {

constexpr std::uint32_t unnumbered = 0x80000000u;

bool isDigit(char character) { return character >= '0' && character <= '9'; }

// Whether digits is how Mail::toString writes a number at width: at least width digits, and
// more only without a leading zero. Gives the number, if it fits a long.
bool isWrittenNumber(std::string_view digits, int width, long& number) {
    if (digits.size() < static_cast<std::size_t>(width)) return false;
    for (const char character : digits) {
        if (!isDigit(character)) return false;
    }
    if (digits.size() > static_cast<std::size_t>(width) && digits.front() == '0') return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return error == std::errc() && end == digits.data() + digits.size();
}

// Only letters, digits and "_" make the base of a name that this program gives, and "-" of a
// date prefix; a decoded subject's letters and digits are the bytes from 0x80 of UTF-8.
bool couldBeGiven(std::string_view baseName) {
    for (const char character : baseName) {
        if (!Sanitizer::keeps(character) && character != '_' && character != '-' &&
            static_cast<unsigned char>(character) < 0x80)
            return false;
    }
    return !baseName.empty();
}

}  // namespace

// As NTFS compares: each character of the Basic Multilingual Plane by its simple upper case
// (its table holds no other), written in lower case again, so that ASCII names keep the form
// they had.
std::string TakenNames::comparable(std::string_view name) {
    std::string folded(name);
    if (!Directory::ignoresCase()) return folded;
    bool ascii = true;
    for (char& character : folded) {
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
        ascii = ascii && static_cast<unsigned char>(character) < 0x80;
    }
    if (ascii) return folded;
    std::string unicode;
    const auto size = static_cast<int32_t>(name.size());
    for (int32_t index = 0; index < size;) {
        UChar32 character;
        U8_NEXT(name.data(), index, size, character);
        if (character < 0) character = 0xFFFD;
        if (character <= 0xFFFF) character = u_tolower(u_toupper(character));
        char bytes[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, character);
        unicode.append(bytes, static_cast<std::size_t>(length));
    }
    return unicode;
}

bool TakenNames::tried(std::string_view baseName, long noSubjectCounter) const {
    const std::string key = comparable(baseName);
    if (tried_.get(key) & unnumbered) return true;
    if (triedNumbered(key)) return true;
    // The stem is in lower case already, so it is its own comparable form.
    constexpr std::string_view noSubject = Mail::noSubjectStem;
    long number;
    return key.starts_with(noSubject) &&
           isWrittenNumber(std::string_view(key).substr(noSubject.size()),
                           Mail::noSubjectCounterWidth, number) &&
           number >= 1 && number < noSubjectCounter;
}

// Any run of digits at the end, long enough, may be the number and what stands before it the
// stem: "X10001" is number 1 of "X1" or number 10001 of "X".
bool TakenNames::triedNumbered(std::string_view key) const {
    std::size_t digits = 0;
    while (digits < key.size() && isDigit(key[key.size() - 1 - digits])) ++digits;
    for (std::size_t length = Mail::collisionNumberWidth; length <= digits; ++length) {
        const std::size_t stemSize = key.size() - length;
        long number;
        if (stemSize == 0 ||
            !isWrittenNumber(key.substr(stemSize), Mail::collisionNumberWidth, number))
            continue;
        if (number >= 1 &&
            number <= static_cast<long>(tried_.get(key.substr(0, stemSize)) & ~unnumbered))
            return true;
    }
    return false;
}

void TakenNames::tryUnnumbered(std::string_view name) {
    const std::string key = comparable(name);
    tried_.set(key, tried_.get(key) | unnumbered);
}

int TakenNames::firstUnknownNumber(std::string_view stem) const {
    return static_cast<int>(tried_.get(comparable(stem)) & ~unnumbered) + 1;
}

void TakenNames::takeNumber(std::string_view stem) {
    const std::string key = comparable(stem);
    tried_.set(key, tried_.get(key) + 1);
}

bool TakenNames::existed(const std::string& baseName) const {
    return existing_->contains(comparable(baseName));
}

void TakenNames::recordDirectory(const Directory& outputDir) {
    std::unordered_set<std::string> existing;
    bool complete = true;
    const bool listed = outputDir.listEntries([&](std::string_view name) {
        if (!name.ends_with(Naming::suffix)) return true;
        name.remove_suffix(Naming::suffix.size());
        if (!couldBeGiven(name)) return true;
        if (existing.size() == mostRecorded) return complete = false;
        existing.emplace(comparable(name));
        return true;
    });
    if (listed && complete) existing_ = std::move(existing);
}
