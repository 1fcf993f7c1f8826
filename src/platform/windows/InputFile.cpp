#include "platform/InputFile.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/windows/Win32.h"

namespace {
HANDLE handleOf(int descriptor) { return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)); }
}  // namespace

// Only read: a close has nothing to report.
InputFile::~InputFile() {
    if (descriptor_ >= 0) ::_close(descriptor_);
}

// The handle is kept as a C runtime descriptor, which closes it. Others may go on writing,
// renaming or deleting the mailbox (Thunderbird keeps its mailboxes open); it is read in
// binary, since text mode would end it at its first Ctrl-Z byte without an error.
bool InputFile::open(const boost::filesystem::path& path) {
    const HANDLE handle = ::CreateFileW(extendedPath(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = lastError();
        return false;
    }
    descriptor_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor_ >= 0) return true;
    error_ = std::error_code(errno, std::generic_category());
    ::CloseHandle(handle);
    return false;
}

// Opened as itself when it is a link or a junction, which is then left alone; a directory is
// opened too, to be told apart.
InputFile::Found InputFile::openInStore(const boost::filesystem::path& path) {
    const HANDLE handle = ::CreateFileW(
        extendedPath(path).c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
        nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = lastError();
        return Found::failed;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information)) {
        error_ = lastError();
        ::CloseHandle(handle);
        return Found::failed;
    }
    const DWORD attributes = information.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::CloseHandle(handle);
        return Found::link;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return Found::other;
    }
    descriptor_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor_ >= 0) return Found::file;
    error_ = std::error_code(errno, std::generic_category());
    ::CloseHandle(handle);
    return Found::failed;
}

// A copy of the descriptor, read through its handle: the bytes as they come, never text mode.
void InputFile::openStandardInput() {
    ::_setmode(0, _O_BINARY);
    descriptor_ = ::_dup(0);
}

std::int64_t InputFile::read(char* buffer, std::size_t size) {
    DWORD got = 0;
    const DWORD wanted = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (descriptor_ < 0) {
        error_ = std::error_code(EBADF, std::generic_category());
        return -1;
    }
    if (::ReadFile(handleOf(descriptor_), buffer, wanted, &got, nullptr)) return got;
    // A pipe whose writer is done ends the input.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    error_ = lastError();
    return -1;
}

std::optional<std::uint64_t> InputFile::regularSize() const {
    // Standard input may be closed: no descriptor, and no size.
    if (descriptor_ < 0) return std::nullopt;
    const HANDLE handle = handleOf(descriptor_);
    LARGE_INTEGER size;
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}
