/*
 * Opens a file of a directory for reading and hands out its bytes in order. open must succeed
 * before size_ and read mean anything.
 */
#include "platform/StoredFile.h"

#include <algorithm>
#include <limits>

#include "platform/windows/Win32.h"

namespace {
HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
}  // namespace

StoredFile::~StoredFile() {
    if (handle_ != -1) ::CloseHandle(handleOf(handle_));
}

// A link or junction is opened as itself, and so found to be no file of the directory's own.
bool StoredFile::open(const Directory& directory, const std::string& name) {
    const HANDLE handle = ::CreateFileW(
        extendedPath(directory.pathOf(name)).c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    // Kept before the checks below, so that the destructor closes the handle even when one of them
    // fails.
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information)) return false;
    const DWORD attributes = information.dwFileAttributes;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        ::GetFileType(handle) != FILE_TYPE_DISK)
        return false;
    // The system gives the size in two halves: high 1 and low 5 make 4294967301.
    size_ = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
            information.nFileSizeLow;
    return true;
}

std::ptrdiff_t StoredFile::read(char* data, std::size_t size) {
    // At most 2147483647 bytes go into one call, so a larger request is answered in part. A result
    // of 0 is the end of the file, -1 a failure.
    const DWORD wanted =
        static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max() / 2));
    DWORD got = 0;
    if (!::ReadFile(handleOf(handle_), data, wanted, &got, nullptr)) return -1;
    return static_cast<std::ptrdiff_t>(got);
}
