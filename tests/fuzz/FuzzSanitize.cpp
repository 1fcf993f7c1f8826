// A sanitized text holds only ASCII letters, digits and single underscores, one for each run
// of other bytes, wherever the text is cut into pieces.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mail/Sanitizer.h"

namespace {

bool isLetterOrDigit(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte tells where the text is cut into two pieces.
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = std::min<std::size_t>(data[0], text.size());
    std::string expected;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (isLetterOrDigit(byte)) {
            expected += text[index];
        } else if (index == 0 || isLetterOrDigit(static_cast<unsigned char>(text[index - 1]))) {
            expected += '_';
        }
    }

    Sanitizer sanitizer(text.size(), false);
    sanitizer.add(text.substr(0, cut));
    sanitizer.add(text.substr(cut));
    const std::string sanitized = sanitizer.result();
    if (sanitized != expected) std::abort();
    if (sanitized.find("__") != std::string::npos) std::abort();
    for (const char byte : sanitized) {
        if (!isLetterOrDigit(static_cast<unsigned char>(byte)) && byte != '_') std::abort();
    }
    return 0;
}
