/*
 * Writes pieces of data to a newly created file or to standard output, counting in length_ the
 * bytes of completed pieces. Only a created file is marked as owned, and so closed or cut back
 * here.
 */
#include "platform/NewFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

NewFile::~NewFile() {
    if (own_) ::close(static_cast<int>(handle_));
}

bool NewFile::create(const boost::filesystem::path& path) {
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        error_ = std::error_code(errno, std::generic_category());
        return false;
    }
    handle_ = descriptor;
    own_ = true;
    return true;
}

void NewFile::useStandardOutput() { handle_ = STDOUT_FILENO; }

bool NewFile::write(const char* data, std::size_t size) {
    const int descriptor = static_cast<int>(handle_);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(descriptor, data + done, size - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            error_ = std::error_code(errno, std::generic_category());
            // With 100 bytes complete and 20 of the next 50 written, the file is cut from 120 back
            // to 100. The error is stored first, since ftruncate may change errno.
            if (own_ && done > 0) (void)!::ftruncate(descriptor, static_cast<off_t>(length_));
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    length_ += size;
    return true;
}
