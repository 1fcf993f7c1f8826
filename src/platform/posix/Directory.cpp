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

bool Directory::isAt(const boost::filesystem::path& path) const {
    struct stat own, other;
    return ::fstat(descriptorOf(handle_), &own) == 0 && ::lstat(path.c_str(), &other) == 0 &&
           own.st_dev == other.st_dev && own.st_ino == other.st_ino;
}

bool Directory::isFree(const std::string& name) const {
    struct stat attributes;
    return ::fstatat(descriptorOf(handle_), name.c_str(), &attributes, AT_SYMLINK_NOFOLLOW) != 0;
}

bool Directory::listEntries(const std::function<bool(std::string_view)>& take) const {
    // The listing reads through a descriptor of its own, so that the directory's stays as it is.
    const int descriptor = ::openat(descriptorOf(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct Closer {
        void operator()(DIR* listing) const { ::closedir(listing); }
    };
    const std::unique_ptr<DIR, Closer> listing(::fdopendir(descriptor));
    if (!listing) {
        ::close(descriptor);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (!take(entry->d_name)) return true;
    }
    return errno == 0;
}
