/*
 * Holds a directory open as a descriptor and reaches its entries relative to that descriptor, so
 * the work stays in the same directory even if its path is renamed or replaced meanwhile. open or
 * openChild has to succeed before the other calls have a directory to work on; the destructor
 * closes the descriptor. linkFile and copyFile both bring a file into a target directory and never
 * replace an entry there: a name in use comes back as taken, with no error set.
 */
#include "platform/Directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {
int descriptorOf(std::intptr_t handle) { return static_cast<int>(handle); }
}  // namespace

Directory::~Directory() {
    if (handle_ >= 0) ::close(descriptorOf(handle_));
}

bool Directory::open(const boost::filesystem::path& path) {
    path_ = path;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        error_ = std::error_code(errno, std::generic_category());
        return false;
    }
    handle_ = descriptor;
    return true;
}

// Creating comes first and EEXIST is no failure, so there is no gap between a check and the
// creation. The open then decides what stands there: O_NOFOLLOW with O_DIRECTORY refuses a link or
// a file, which is taken rather than failed.
Directory::Child Directory::openChild(const Directory& parent, const std::string& name) {
    path_ = parent.pathOf(name);
    const int parentDescriptor = descriptorOf(parent.handle_);
    const bool created = ::mkdirat(parentDescriptor, name.c_str(), 0777) == 0;
    if (!created && errno != EEXIST) {
        error_ = std::error_code(errno, std::generic_category());
        return Child::failed;
    }
    const int descriptor =
        ::openat(parentDescriptor, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOTDIR || errno == ELOOP) return Child::taken;
        error_ = std::error_code(errno, std::generic_category());
        return Child::failed;
    }
    handle_ = descriptor;
    return created ? Child::created : Child::opened;
}

bool Directory::isReserved(const std::string&) { return false; }

bool Directory::ignoresCase() { return false; }

// Device and inode together identify a directory. lstat looks at the last name itself, so a
// symbolic link leading to this directory does not count as being it.
bool Directory::isAt(const boost::filesystem::path& path) const {
    struct stat own, other;
    return ::fstat(descriptorOf(handle_), &own) == 0 && ::lstat(path.c_str(), &other) == 0 &&
           own.st_dev == other.st_dev && own.st_ino == other.st_ino;
}

// The entry itself is examined, so a link that points nowhere still occupies its name.
bool Directory::isFree(const std::string& name) const {
    struct stat attributes;
    return ::fstatat(descriptorOf(handle_), name.c_str(), &attributes, AT_SYMLINK_NOFOLLOW) != 0;
}

// The entries "." and ".." are handed to take as well. When take returns false the listing ends
// early, which still counts as success; false means that the directory could not be read.
bool Directory::listEntries(const std::function<bool(std::string_view)>& take) const {
    // The listing reads through a descriptor of its own, so that the directory's stays as it is.
    const int descriptor = ::openat(descriptorOf(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct Closer {
        void operator()(DIR* listing) const { ::closedir(listing); }
    };
    const std::unique_ptr<DIR, Closer> listing(::fdopendir(descriptor));
    // Once fdopendir succeeds, closedir closes the descriptor too; only when it fails is the
    // descriptor still to be closed here.
    if (!listing) {
        ::close(descriptor);
        return false;
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be zero beforehand.
    errno = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (!take(entry->d_name)) return true;
    }
    return errno == 0;
}

Directory::Copy Directory::linkFile(const std::string& name, const Directory& target,
                                    const std::string& targetName, std::error_code& error) const {
    if (::linkat(descriptorOf(handle_), name.c_str(), descriptorOf(target.handle_),
                 targetName.c_str(), 0) == 0)
        return Copy::made;
    if (errno == EEXIST) return Copy::taken;
    // FAT and exFAT, also through FUSE, and links between two file systems.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK ||
        errno == EXDEV)
        return Copy::noLinks;
    error = std::error_code(errno, std::generic_category());
    return Copy::failed;
}

namespace {

bool copyBytes(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take fewer bytes than asked: if 1000 of 4096 go out, the next one starts at
        // offset 1000 with 3096 left. An interrupted write leaves done unchanged and is repeated.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
            if (written < 0 && errno != EINTR) return false;
            if (written > 0) done += written;
        }
    }
}

}  // namespace

Directory::Copy Directory::copyFile(const std::string& name, const Directory& target,
                                    const std::string& targetName, std::error_code& error) const {
    const int from =
        ::openat(descriptorOf(handle_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0) {
        error = std::error_code(errno, std::generic_category());
        return Copy::failed;
    }
    const int targetDescriptor = descriptorOf(target.handle_);
    // O_EXCL makes the creation fail if the name exists, so from here on the target is this call's
    // own file and may be removed on failure.
    const int to = ::openat(targetDescriptor, targetName.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (to < 0) {
        // Kept before close, which may change errno.
        const int reason = errno;
        ::close(from);
        if (reason == EEXIST) return Copy::taken;
        error = std::error_code(reason, std::generic_category());
        return Copy::failed;
    }
    struct stat attributes;
    bool copied = copyBytes(from, to) && ::fstat(from, &attributes) == 0;
    if (copied) {
        const timespec times[] = {attributes.st_atim, attributes.st_mtim};
        // A time the system refuses leaves the copy with the time of writing, as a file does.
        ::futimens(to, times);
    }
    // Still the errno of the failed read, write or fstat, as nothing has been called since; the
    // closes below could overwrite it.
    if (!copied) error = std::error_code(errno, std::generic_category());
    // Some file systems report a failed write only at close, so the copy counts as made only after
    // it. An earlier error is not replaced by this one.
    if (::close(to) != 0 && copied && errno != EINTR) {
        error = std::error_code(errno, std::generic_category());
        copied = false;
    }
    ::close(from);
    if (copied) return Copy::made;
    ::unlinkat(targetDescriptor, targetName.c_str(), 0);
    return Copy::failed;
}
