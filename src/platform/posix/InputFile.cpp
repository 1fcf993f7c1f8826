#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// A pipe holds 64 KiB by default, so each read would take at most that much and the writer
// would wait after every one; a larger pipe lets both go on in large blocks. Where the
// system refuses (its limit for users, or no pipe), reading goes on as it is.
void widenPipe(int descriptor) {
    struct stat status;
    constexpr int wanted = 1024 * 1024;
    // A pipe its writer made larger stays as large.
    if (::fstat(descriptor, &status) == 0 && S_ISFIFO(status.st_mode) &&
        ::fcntl(descriptor, F_GETPIPE_SZ) < wanted)
        ::fcntl(descriptor, F_SETPIPE_SZ, wanted);
}

}  // namespace

InputFile::~InputFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool InputFile::open(const boost::filesystem::path& path) {
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) {
        error_ = std::error_code(errno, std::generic_category());
        return false;
    }
    widenPipe(descriptor_);
    return true;
}

InputFile::Found InputFile::openInStore(const boost::filesystem::path& path) {
    descriptor_ =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (descriptor_ < 0) {
        if (errno == ELOOP) return Found::link;
        error_ = std::error_code(errno, std::generic_category());
        return Found::failed;
    }
    struct stat status;
    if (::fstat(descriptor_, &status) != 0) {
        error_ = std::error_code(errno, std::generic_category());
        ::close(std::exchange(descriptor_, -1));
        return Found::failed;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(std::exchange(descriptor_, -1));
        return Found::other;
    }
    // A regular file never makes a read wait; without the flag no read can end in EAGAIN.
    const int flags = ::fcntl(descriptor_, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK);
    return Found::file;
}

// Standard input stays open for the process: the descriptor is a copy.
void InputFile::openStandardInput() {
    descriptor_ = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    widenPipe(descriptor_);
}

std::int64_t InputFile::read(char* buffer, std::size_t size) {
    ssize_t count;
    do {
        count = ::read(descriptor_, buffer, size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) error_ = std::error_code(errno, std::generic_category());
    return count;
}

std::optional<std::uint64_t> InputFile::regularSize() const {
    struct stat status;
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}
