#include "platform/NewFile.h"

#include <algorithm>

#include "platform/windows/Win32.h"

namespace {
HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
}  // namespace

NewFile::~NewFile() {
    if (own_) ::CloseHandle(handleOf(handle_));
}

bool NewFile::create(const boost::filesystem::path& path) {
    const HANDLE handle =
        ::CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = lastError();
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    own_ = true;
    return true;
}

void NewFile::useStandardOutput() {
    handle_ = reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_OUTPUT_HANDLE));
}

bool NewFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handleOf(handle_), data, piece, &written, nullptr)) {
            error_ = lastError();
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}
