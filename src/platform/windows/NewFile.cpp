/*
 * Writes bytes through one Win32 handle, which is either a file that create makes or the standard
 * output that useStandardOutput borrows. own_ tells the two apart: only a created file is closed
 * by the destructor and cut back after a failed write.
 */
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
    // CREATE_NEW fails where the name is taken, so no existing file is overwritten.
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
    std::size_t done = 0;
    while (done < size) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handleOf(handle_), data + done, piece, &written, nullptr)) {
            error_ = lastError();
            // length_ still counts the finished calls only. If it is 100 and a later piece fails,
            // the file shrinks back to 100 bytes.
            if (own_ && done > 0) {
                LARGE_INTEGER length;
                length.QuadPart = static_cast<LONGLONG>(length_);
                if (::SetFilePointerEx(handleOf(handle_), length, nullptr, FILE_BEGIN))
                    ::SetEndOfFile(handleOf(handle_));
            }
            return false;
        }
        done += written;
    }
    length_ += size;
    return true;
}
