#include "mail/NameForm.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "platform/Directory.h"

// As NTFS compares: each character of the Basic Multilingual Plane by its simple upper case
// (its table holds no other), written in lower case again, so that ASCII names keep their form.
std::string comparableName(std::string_view name) {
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
