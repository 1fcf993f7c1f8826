/*
 * Converts text between UTF-8 and UTF-16, wraps Windows error numbers in std::error_code, and
 * builds the long form of absolute paths. Both conversions measure first and then fill a string of
 * that size. The error category fetches the system's UTF-16 text for a number and passes it
 * through toUtf8, so callers get UTF-8.
 */
#include "platform/windows/Win32.h"

std::wstring toWide(std::string_view text) {
    if (text.empty()) return {};
    // With no buffer the call only returns the number of UTF-16 units needed. The length is passed
    // explicitly, so text need not end in a null and none is counted.
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          size);
    return wide;
}

std::string toUtf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                          nullptr, nullptr);
    return utf8;
}

namespace {

class WindowsCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "windows"; }
    std::string message(int error) const override {
        wchar_t* text = nullptr;
        const DWORD size = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
            reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        // On failure no buffer was allocated, so there is nothing to free. The cast back to DWORD
        // prints large codes unsigned: 0x80004005 gives "error 2147500037", not a negative number.
        if (size == 0) return "error " + std::to_string(static_cast<DWORD>(error));
        std::wstring message(text, size);
        ::LocalFree(text);
        // The system's texts end in a line end, which a message of one line cannot hold.
        while (!message.empty() &&
               (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
            message.pop_back();
        return toUtf8(message);
    }
};

}  // namespace

std::error_code windowsError(DWORD error) {
    // Categories compare by address, so every code must refer to this one object.
    static const WindowsCategory category;
    return std::error_code(static_cast<int>(error), category);
}

std::wstring extendedPath(const boost::filesystem::path& path) {
    std::wstring native = boost::filesystem::path(path).make_preferred().wstring();
    // Already in a form of the system's own (a device such as \\.\CON), or not absolute.
    if (native.starts_with(L"\\\\?\\") || native.starts_with(L"\\\\.\\") ||
        !path.is_absolute())
        return native;
    // The "\\" gives way to the prefix: "\\host\share\x" becomes "\\?\UNC\host\share\x".
    if (native.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + native.substr(2);
    return L"\\\\?\\" + native;
}
