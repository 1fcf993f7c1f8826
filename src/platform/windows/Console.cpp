#include "platform/Console.h"

#include <io.h>

#include <cerrno>
#include <climits>
#include <system_error>

namespace {

// The streams stay in text mode, so every line ends in CR LF on the console as elsewhere.
int writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const unsigned size = text.size() > INT_MAX ? INT_MAX : static_cast<unsigned>(text.size());
        const int written = ::_write(descriptor, text.data(), size);
        if (written < 0) return errno;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace

void Console::writeError(std::string_view text) { writeAll(2, text); }

std::string Console::writeOutput(std::string_view text) {
    const int error = writeAll(1, text);
    return error == 0 ? std::string() : std::generic_category().message(error);
}
