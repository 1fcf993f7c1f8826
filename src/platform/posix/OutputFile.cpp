#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// An unnamed file is named through its entry in /proc.
std::string procPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

boost::filesystem::path temporaryName(const boost::filesystem::path& directory) {
    static unsigned long serial = 0;
    return directory / (".mailcleave-incomplete-" + std::to_string(::getpid()) + "-" +
                        std::to_string(++serial));
}

// Naming the descriptor itself spares the walk through /proc, but older kernels allow it only
// with a privilege that most users lack; without it the call fails with ENOENT, and /proc
// serves for the rest of the run.
bool linkUnnamed(int descriptor, const boost::filesystem::path& path) {
    static bool descriptorsCanBeNamed = true;
    if (descriptorsCanBeNamed) {
        if (::linkat(descriptor, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT) return false;
        descriptorsCanBeNamed = false;
    }
    return ::linkat(AT_FDCWD, procPath(descriptor).c_str(), AT_FDCWD, path.c_str(),
                    AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

bool OutputFile::create(const boost::filesystem::path& directory) {
    // Asked once: whether /proc is there, through which an unnamed file can always be named.
    static const bool procIsThere = ::access("/proc/self/fd", F_OK) == 0;
    if (procIsThere) {
        descriptor_ = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (descriptor_ >= 0) return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail();
    }
    // The file system cannot hold a file without a name, or there is no /proc to name it by.
    for (;;) {
        temporary_ = temporaryName(directory);
        descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor_ >= 0) return true;
        const int error = errno;
        temporary_.clear();
        if (error != EEXIST) {
            errno = error;
            return fail();
        }
    }
}

bool OutputFile::write(const Piece* pieces, std::size_t count) {
    iovec vectors[8];
    while (count > 0) {
        const std::size_t taken = std::min(count, std::size(vectors));
        for (std::size_t index = 0; index < taken; ++index)
            vectors[index] = {const_cast<char*>(pieces[index].data), pieces[index].size};
        pieces += taken;
        count -= taken;
        iovec* next = vectors;
        std::size_t left = taken;
        while (left > 0) {
            ssize_t written = ::writev(descriptor_, next, static_cast<int>(left));
            if (written < 0) {
                if (errno == EINTR) continue;
                return fail();
            }
            while (left > 0 && static_cast<std::size_t>(written) >= next->iov_len) {
                written -= static_cast<ssize_t>(next->iov_len);
                ++next;
                --left;
            }
            if (left > 0) {
                next->iov_base = static_cast<char*>(next->iov_base) + written;
                next->iov_len -= static_cast<std::size_t>(written);
            }
        }
    }
    return true;
}

OutputFile::Naming OutputFile::name(const boost::filesystem::path& path) {
    if (temporary_.empty()) {
        if (!linkUnnamed(descriptor_, path)) {
            if (errno == EEXIST) return Naming::nameTaken;
            fail();
            return Naming::cannotName;
        }
        const int descriptor = descriptor_;
        descriptor_ = -1;
        // A file system may report a failed write only now; the name must not stay then.
        if (::close(descriptor) != 0 && errno != EINTR) {
            fail();
            ::unlink(path.c_str());
            return Naming::writeFailed;
        }
        return Naming::named;
    }
    if (descriptor_ >= 0) {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        if (::close(descriptor) != 0 && errno != EINTR) {
            fail();
            discard();
            return Naming::writeFailed;
        }
    }
    if (::link(temporary_.c_str(), path.c_str()) == 0) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return Naming::named;
    }
    // A file system without hard links may still rename without replacing.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK) {
        if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) ==
            0) {
            temporary_.clear();
            return Naming::named;
        }
    }
    if (errno == EEXIST) return Naming::nameTaken;
    fail();
    discard();
    return Naming::cannotName;
}

void OutputFile::discard() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool OutputFile::fail() {
    error_ = std::error_code(errno, std::generic_category());
    return false;
}
