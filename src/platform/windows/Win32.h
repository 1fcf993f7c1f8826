#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

#include <boost/filesystem/path.hpp>

// What the Windows files of the platform layer share: UTF-8 in the program, UTF-16 for the
// system, and the system's own words for its errors.

/// text, UTF-8, as UTF-16.
std::wstring toWide(std::string_view text);
/// text, UTF-16, as UTF-8.
std::string toUtf8(std::wstring_view text);

/// error as an error code whose message is the system's text for it (FormatMessageW).
std::error_code windowsError(DWORD error);
/// The calling thread's last error, as windowsError gives it.
inline std::error_code lastError() { return windowsError(::GetLastError()); }

/// The form of an absolute path that passes MAX_PATH: "\\?\C:\..." or "\\?\UNC\server\...".
/// The completed paths have at most 259 characters; the files in a directory may have more.
std::wstring extendedPath(const boost::filesystem::path& path);
