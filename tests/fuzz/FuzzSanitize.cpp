// A sanitized text holds only ASCII letters, digits and single underscores, one for each run
// of other bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/Mail.h"

namespace {

bool isLetterOrDigit(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string expected;
    for (std::size_t index = 0; index < size; ++index) {
        if (isLetterOrDigit(data[index])) {
            expected += static_cast<char>(data[index]);
        } else if (index == 0 || isLetterOrDigit(data[index - 1])) {
            expected += '_';
        }
    }

    LineQueue pending;
    pending.pushBack("Subject: fuzz");
    const Mail mail(pending, Options());
    std::string sanitized = text;
    mail.sanitize(sanitized);
    if (sanitized != expected) std::abort();
    if (sanitized.find("__") != std::string::npos) std::abort();
    for (const char byte : sanitized) {
        if (!isLetterOrDigit(static_cast<unsigned char>(byte)) && byte != '_') std::abort();
    }
    return 0;
}
