#include "platform/Console.h"

#include <io.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "platform/windows/Win32.h"

namespace {

// A console shows UTF-16, whatever its code page, so every name is shown whole.
bool writeToConsole(DWORD stream, std::string_view text, int& error) {
    const HANDLE handle = ::GetStdHandle(stream);
    DWORD mode;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return false;
    std::wstring wide = toWide(text);
    for (std::size_t at = 0; (at = wide.find(L'\n', at)) != std::wstring::npos; at += 2)
        wide.insert(at, 1, L'\r');
    const wchar_t* next = wide.data();
    std::size_t left = wide.size();
    error = 0;
    while (left > 0) {
        DWORD written = 0;
        const DWORD size = left > 32768 ? 32768 : static_cast<DWORD>(left);
        if (!::WriteConsoleW(handle, next, size, &written, nullptr) || written == 0) {
            error = EIO;
            break;
        }
        next += written;
        left -= written;
    }
    return true;
}

// A file or a pipe gets UTF-8. The streams stay in text mode, so every line ends in CR LF as
// on the console.
int writeAll(int descriptor, DWORD stream, std::string_view text) {
    int error;
    if (writeToConsole(stream, text, error)) return error;
    while (!text.empty()) {
        const unsigned size = text.size() > INT_MAX ? INT_MAX : static_cast<unsigned>(text.size());
        const int written = ::_write(descriptor, text.data(), size);
        if (written < 0) return errno;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace

void Console::writeError(std::string_view text) { writeAll(2, STD_ERROR_HANDLE, text); }

std::string Console::writeOutput(std::string_view text) {
    const int error = writeAll(1, STD_OUTPUT_HANDLE, text);
    return error == 0 ? std::string() : std::generic_category().message(error);
}
