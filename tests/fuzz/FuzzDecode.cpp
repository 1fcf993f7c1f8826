// Whatever a Subject or Date field holds, reading it ends, and a decoded subject's name holds
// at most its 27 characters, each a letter, mark or digit, or one "_" for a run of others.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mail/MessageDate.h"
#include "mail/Sanitizer.h"
#include "mail/SubjectDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string name = Sanitizer::ofText(SubjectDecoder::decode(text), 27);
    if (name.find("__") != std::string::npos) std::abort();
    const auto length = static_cast<int32_t>(name.size());
    int32_t characters = 0;
    for (int32_t index = 0; index < length; ++characters) {
        UChar32 character;
        U8_NEXT(name.data(), index, length, character);
        if (character < 0) std::abort();
        if (character != '_' &&
            (U_GET_GC_MASK(character) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0)
            std::abort();
    }
    if (characters > 27) std::abort();
    MessageDate::ofField(text);
    MessageDate::ofSeparator(text);
    return 0;
}
