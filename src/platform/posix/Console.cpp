#include "platform/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/ShownName.h"

namespace {

// Back to the start of the line, and erase it to its end.
constexpr std::string_view eraseLine = "\r\033[K";

// Whether a status line is on the terminal; every write to standard error takes the lock.
std::mutex statusLock;
bool statusShown = false;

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

void Console::writeError(std::string_view text) {
    const std::lock_guard<std::mutex> lock(statusLock);
    if (statusShown) {
        statusShown = false;
        writeAll(STDERR_FILENO, std::string(eraseLine).append(text));
        return;
    }
    writeAll(STDERR_FILENO, text);
}

bool Console::errorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

// A line that reaches the last column would wrap, and the next redraw would begin below it.
std::size_t Console::statusColumns() {
    struct winsize size {};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1 : 79;
}

void Console::showStatus(std::string_view line) {
    const std::lock_guard<std::mutex> lock(statusLock);
    statusShown = true;
    writeAll(STDERR_FILENO,
             std::string("\r").append(ShownName::head(line, statusColumns())).append("\033[K"));
}

void Console::clearStatus() {
    const std::lock_guard<std::mutex> lock(statusLock);
    if (!statusShown) return;
    statusShown = false;
    writeAll(STDERR_FILENO, eraseLine);
}

std::string Console::writeOutput(std::string_view text) {
    const int error = writeAll(STDOUT_FILENO, text);
    return error == 0 ? std::string() : std::generic_category().message(error);
}
