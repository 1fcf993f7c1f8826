#include "platform/Console.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

// The whole text, in as few writes as the stream allows: one, for a pipe and a short line.
int writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace

void Console::writeError(std::string_view text) { writeAll(STDERR_FILENO, text); }

std::string Console::writeOutput(std::string_view text) {
    const int error = writeAll(STDOUT_FILENO, text);
    return error == 0 ? std::string() : std::generic_category().message(error);
}
