#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

// The ways a file can be made to appear whole, best first; Directory::creationMethod holds
// the one found for the run's directory.
enum Method : int {
    unknown = 0,
    unnamed,           // O_TMPFILE, then linkat
    linkedTemporary,   // a temporary name, then link
    renamedTemporary,  // a temporary name, then renameat2 without replacing
    ownName,           // O_EXCL under the file's own name
};

int descriptorOf(const Directory& directory) { return static_cast<int>(directory.handle()); }

std::string temporaryName() {
    static std::atomic<unsigned long> serial = 0;
    return ".mailcleave-incomplete-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
}

// Never follows a link and never replaces: a name taken by anything fails with EEXIST.
int createExclusively(const Directory& directory, const std::string& name) {
    return ::openat(descriptorOf(directory), name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// Asked once: whether /proc is there, through which an unnamed file can always be named.
bool procIsThere() {
    static const bool there = ::access("/proc/self/fd", F_OK) == 0;
    return there;
}

int createUnnamed(const Directory& directory) {
    return ::openat(descriptorOf(directory), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool isUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

bool hasNoHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

bool linkThroughProc(int descriptor, const Directory& directory, const std::string& name) {
    const std::string procPath = "/proc/self/fd/" + std::to_string(descriptor);
    return ::linkat(AT_FDCWD, procPath.c_str(), descriptorOf(directory), name.c_str(),
                    AT_SYMLINK_FOLLOW) == 0;
}

// Naming the descriptor itself spares the walk through /proc, but older kernels allow it only
// with a privilege that most users lack; without it the call fails with ENOENT, and /proc
// serves for the rest of the run once it has worked. (A directory that is gone fails with
// ENOENT too, and that is the reason then.)
bool linkUnnamed(int descriptor, const Directory& directory, const std::string& name) {
    static std::atomic<bool> descriptorsCanBeNamed = true;
    if (!descriptorsCanBeNamed) return linkThroughProc(descriptor, directory, name);
    if (::linkat(descriptor, "", descriptorOf(directory), name.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno != ENOENT) return false;
    if (linkThroughProc(descriptor, directory, name)) {
        descriptorsCanBeNamed = false;
        return true;
    }
    if (errno != EEXIST) errno = ENOENT;
    return false;
}

// How a file under a temporary name can get its own: tried on a file of no worth, since a
// file system that can do neither is found out only by trying.
Method probeTemporaryNames(const Directory& directory) {
    const int directoryDescriptor = descriptorOf(directory);
    std::string probe = temporaryName();
    int descriptor;
    while ((descriptor = createExclusively(directory, probe)) < 0 && errno == EEXIST)
        probe = temporaryName();
    // Creation itself fails: the first file reports why.
    if (descriptor < 0) return unknown;
    ::close(descriptor);
    const std::string target = temporaryName();
    Method method = linkedTemporary;
    if (::linkat(directoryDescriptor, probe.c_str(), directoryDescriptor, target.c_str(), 0) == 0) {
        ::unlinkat(directoryDescriptor, target.c_str(), 0);
    } else if (hasNoHardLinks(errno)) {
        if (::renameat2(directoryDescriptor, probe.c_str(), directoryDescriptor, target.c_str(),
                        RENAME_NOREPLACE) == 0) {
            method = renamedTemporary;
            probe = target;
        } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            method = ownName;
        }
    }
    ::unlinkat(directoryDescriptor, probe.c_str(), 0);
    return method;
}

Method probe(const Directory& directory) {
    if (procIsThere()) {
        const int descriptor = createUnnamed(directory);
        if (descriptor >= 0) {
            ::close(descriptor);
            return unnamed;
        }
        if (!isUnsupported(errno)) return unknown;
    }
    return probeTemporaryNames(directory);
}

}  // namespace

bool OutputFile::needsNameFirst(Directory& directory) {
    if (directory.creationMethod == unknown) directory.creationMethod = probe(directory);
    return directory.creationMethod == ownName;
}

bool OutputFile::writesUnnamed(Directory& directory) {
    needsNameFirst(directory);
    return directory.creationMethod == unnamed;
}

bool OutputFile::create(Directory& directory) {
    directory_ = &directory;
    const int method = directory.creationMethod;
    if ((method == unknown || method == unnamed) && procIsThere()) {
        descriptor_ = createUnnamed(directory);
        if (descriptor_ >= 0) return true;
        if (!isUnsupported(errno)) return fail();
    }
    for (;;) {
        writtenAs_ = temporaryName();
        descriptor_ = createExclusively(directory, writtenAs_);
        if (descriptor_ >= 0) return true;
        const int error = errno;
        writtenAs_.clear();
        if (error != EEXIST) {
            errno = error;
            return fail();
        }
    }
}

OutputFile::Naming OutputFile::createNamed(Directory& directory, const std::string& name) {
    directory_ = &directory;
    descriptor_ = createExclusively(directory, name);
    if (descriptor_ >= 0) {
        writtenAs_ = name;
        ownName_ = true;
        return Naming::named;
    }
    if (errno == EEXIST) return Naming::nameTaken;
    fail();
    return Naming::cannotName;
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

// A file system may report a failed write only when the file is closed.
bool OutputFile::closeFile() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return ::close(descriptor) == 0 || errno == EINTR || fail();
}

// Before the name: nobody sees the file with another time.
void OutputFile::applyTime() {
    if (!time_ || descriptor_ < 0) return;
    const timespec times[2] = {{static_cast<time_t>(*time_), 0}, {static_cast<time_t>(*time_), 0}};
    ::futimens(descriptor_, times);
}

OutputFile::Naming OutputFile::name(const std::string& name) {
    const int directoryDescriptor = descriptorOf(*directory_);
    applyTime();
    if (ownName_) {
        if (!closeFile()) {
            discard();
            return Naming::writeFailed;
        }
        writtenAs_.clear();
        return Naming::named;
    }
    if (writtenAs_.empty()) {
        if (!linkUnnamed(descriptor_, *directory_, name)) {
            if (errno == EEXIST) return Naming::nameTaken;
            fail();
            return Naming::cannotName;
        }
        // The name must not stay on a file whose last writes failed.
        if (!closeFile()) {
            ::unlinkat(directoryDescriptor, name.c_str(), 0);
            return Naming::writeFailed;
        }
        return Naming::named;
    }
    if (descriptor_ >= 0 && !closeFile()) {
        discard();
        return Naming::writeFailed;
    }
    if (directory_->creationMethod != renamedTemporary &&
        ::linkat(directoryDescriptor, writtenAs_.c_str(), directoryDescriptor, name.c_str(), 0) ==
            0) {
        ::unlinkat(directoryDescriptor, writtenAs_.c_str(), 0);
        writtenAs_.clear();
        return Naming::named;
    }
    // A file system without hard links may still rename without replacing.
    if (directory_->creationMethod == renamedTemporary || hasNoHardLinks(errno)) {
        if (::renameat2(directoryDescriptor, writtenAs_.c_str(), directoryDescriptor, name.c_str(),
                        RENAME_NOREPLACE) == 0) {
            writtenAs_.clear();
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
    if (!writtenAs_.empty()) ::unlinkat(descriptorOf(*directory_), writtenAs_.c_str(), 0);
    writtenAs_.clear();
    ownName_ = false;
}

// In a directory removed during the run the system refuses with reasons of its own (EPERM for
// an unnamed file); the real one is that the directory is gone.
bool OutputFile::fail() {
    int error = errno;
    struct stat attributes;
    if (directory_ != nullptr && ::fstat(descriptorOf(*directory_), &attributes) == 0 &&
        attributes.st_nlink == 0)
        error = ENOENT;
    error_ = std::error_code(error, std::generic_category());
    return false;
}
