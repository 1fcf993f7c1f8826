#include "platform/OutputFile.h"

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <climits>

namespace {

std::string temporaryName() {
    static std::atomic<unsigned long> serial = 0;
    return ".mailcleave-incomplete-" + std::to_string(::_getpid()) + "-" + std::to_string(++serial);
}

}  // namespace

// Windows renames without replacing on every file system it writes.
bool OutputFile::needsNameFirst(Directory&) { return false; }

// Windows has no file without a name: the file is written under a temporary name of its own
// and renamed by an operation that never replaces.
bool OutputFile::create(Directory& directory) {
    directory_ = &directory;
    for (;;) {
        writtenAs_ = temporaryName();
        descriptor_ = ::_wopen(directory.pathOf(writtenAs_).c_str(),
                               _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (descriptor_ >= 0) return true;
        const int error = errno;
        writtenAs_.clear();
        if (error != EEXIST) {
            errno = error;
            return fail();
        }
    }
}

bool OutputFile::write(const Piece* pieces, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
        const char* data = pieces[index].data;
        std::size_t size = pieces[index].size;
        while (size > 0) {
            const unsigned chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
            const int written = ::_write(descriptor_, data, chunk);
            if (written < 0) return fail();
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }
    return true;
}

OutputFile::Naming OutputFile::createNamed(Directory&, const std::string&) {
    return Naming::cannotName;
}

OutputFile::Naming OutputFile::name(const std::string& name) {
    if (descriptor_ >= 0) {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        if (::_close(descriptor) != 0) {
            fail();
            discard();
            return Naming::writeFailed;
        }
    }
    if (::MoveFileExW(directory_->pathOf(writtenAs_).c_str(), directory_->pathOf(name).c_str(),
                      0)) {
        writtenAs_.clear();
        return Naming::named;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return Naming::nameTaken;
    error_ = std::error_code(static_cast<int>(error), std::system_category());
    discard();
    return Naming::cannotName;
}

void OutputFile::discard() {
    if (descriptor_ >= 0) ::_close(descriptor_);
    descriptor_ = -1;
    if (!writtenAs_.empty()) ::_wunlink(directory_->pathOf(writtenAs_).c_str());
    writtenAs_.clear();
}

bool OutputFile::fail() {
    error_ = std::error_code(errno, std::generic_category());
    return false;
}
