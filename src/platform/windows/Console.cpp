#include "platform/Console.h"

#include <io.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <system_error>

#include "platform/ShownName.h"
#include "platform/windows/Win32.h"

namespace {

// Whether a status line is on the console; every write to standard error takes the lock.
std::mutex statusLock;
bool statusShown = false;

// Blanks the cursor's row from column from on and puts the cursor there.
void blankRowFrom(HANDLE console, SHORT from) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(console, &info)) return;
    const COORD start = {from, info.dwCursorPosition.Y};
    DWORD written;
    if (info.dwSize.X > from)
        ::FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(info.dwSize.X - from),
                                      start, &written);
    ::SetConsoleCursorPosition(console, start);
}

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

void Console::writeError(std::string_view text) {
    const std::lock_guard<std::mutex> lock(statusLock);
    if (statusShown) {
        statusShown = false;
        blankRowFrom(::GetStdHandle(STD_ERROR_HANDLE), 0);
    }
    writeAll(2, STD_ERROR_HANDLE, text);
}

bool Console::errorIsTerminal() {
    DWORD mode;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// A line that reached the last column would wrap: one short of the window's width.
std::size_t Console::statusColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return 79;
    const int columns = info.srWindow.Right - info.srWindow.Left;
    return columns > 0 ? static_cast<std::size_t>(columns) : 79;
}

// The line is written from the row's start and the rest of the row blanked, from where the
// console left the cursor: a wide character takes two cells there.
void Console::showStatus(std::string_view line) {
    const std::size_t columns = statusColumns();
    const std::lock_guard<std::mutex> lock(statusLock);
    const HANDLE console = ::GetStdHandle(STD_ERROR_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(console, &info)) return;
    const std::wstring wide = toWide(ShownName::head(line, columns));
    ::SetConsoleCursorPosition(console, {0, info.dwCursorPosition.Y});
    DWORD written = 0;
    ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO after;
    if (::GetConsoleScreenBufferInfo(console, &after))
        blankRowFrom(console, after.dwCursorPosition.X);
    statusShown = true;
}

void Console::clearStatus() {
    const std::lock_guard<std::mutex> lock(statusLock);
    if (!statusShown) return;
    statusShown = false;
    blankRowFrom(::GetStdHandle(STD_ERROR_HANDLE), 0);
}

std::string Console::writeOutput(std::string_view text) {
    const int error = writeAll(1, STD_OUTPUT_HANDLE, text);
    return error == 0 ? std::string() : std::generic_category().message(error);
}
