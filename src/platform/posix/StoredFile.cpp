/*
 * Opens a file relative to an open directory, accepts only a regular one and reads it in sequence
 * through a descriptor that the destructor closes.
 */
#include "platform/StoredFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

StoredFile::~StoredFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// O_NONBLOCK keeps a FIFO put in a message's place from holding the run up at its opening.
bool StoredFile::open(const Directory& directory, const std::string& name) {
    const int descriptor = ::openat(static_cast<int>(directory.handle()), name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    // Stored before the checks, so that the destructor also closes a refused file.
    handle_ = descriptor;
    struct stat attributes;
    if (::fstat(descriptor, &attributes) != 0 || !S_ISREG(attributes.st_mode)) return false;
    size_ = static_cast<std::uint64_t>(attributes.st_size);
    return true;
}

// Can return fewer bytes than asked; 0 means the end, -1 a failure left in errno.
std::ptrdiff_t StoredFile::read(char* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), data, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}
