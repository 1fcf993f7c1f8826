// Preloaded into the program by the fault tests, to make the system fail where asked:
// - read(2) fails with EIO once FAILING_READ_AFTER bytes have been read from the file
//   FAILING_READ_PATH;
// - with NO_UNNAMED_FILES set, open(2) and openat(2) refuse O_TMPFILE as a file system
//   without it does;
// - with NO_DESCRIPTOR_LINKS set, linkat(2) refuses to name a descriptor (AT_EMPTY_PATH) as
//   older kernels do for ordinary users;
// - with NO_HARD_LINKS set, linkat(2) of a name fails with EPERM, and with NO_SAFE_RENAME
//   set, renameat2(2) with RENAME_NOREPLACE fails with EINVAL, as FAT through FUSE does;
// - with FAILING_CLOSE set, close(2) of a file open for writing closes it and then reports
//   EIO, as a network file system may for writes it could not complete;
// - writev(2) of more than SLOW_WRITES_OVER bytes, or of bytes that begin with
//   SLOW_WRITES_BEGINNING, takes a fifth of a second, as a slow disk may;
// - with REFUSED_NAME set, linkat(2) and renameat2(2) to that name, and openat(2) creating it,
//   fail with ENOSPC, as a full disk refuses a directory entry;
// - open(2) of the file REFUSED_OPEN_PATH fails with EACCES, as a file of another user's does;
// - open(2) of the file SWAPPED_PATH first puts in its place what SWAPPED_FOR says, once: a
//   link to a path ("link:PATH") or a FIFO ("fifo"), as another program may after a listing;
// - operator new of FAILING_ALLOCATION_FROM bytes or more throws std::bad_alloc, as it does
//   when memory runs out.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool readsFrom(int descriptor, const char* path) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0) return false;
    target[length] = '\0';
    return std::strcmp(target, path) == 0;
}

// Whether name is the one REFUSED_NAME names: errno is then set.
bool refused(const char* name) {
    const char* refusedName = std::getenv("REFUSED_NAME");
    if (refusedName == nullptr || std::strcmp(name, refusedName) != 0) return false;
    errno = ENOSPC;
    return true;
}

using Open = int (*)(const char*, int, ...);

void swapBeforeOpen(const char* path) {
    static bool swapped = false;
    const char* swappedPath = std::getenv("SWAPPED_PATH");
    const char* swappedFor = std::getenv("SWAPPED_FOR");
    if (swapped || swappedPath == nullptr || swappedFor == nullptr ||
        std::strcmp(path, swappedPath) != 0)
        return;
    swapped = true;
    unlink(path);
    if (std::strncmp(swappedFor, "link:", 5) == 0) {
        if (symlink(swappedFor + 5, path) != 0) std::perror("symlink");
    } else if (mkfifo(path, 0600) != 0) {
        std::perror("mkfifo");
    }
}

int openRefusingUnnamed(Open realOpen, const char* path, int flags, mode_t mode) {
    swapBeforeOpen(path);
    const char* refusedPath = std::getenv("REFUSED_OPEN_PATH");
    if (refusedPath != nullptr && std::strcmp(path, refusedPath) == 0) {
        errno = EACCES;
        return -1;
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("NO_UNNAMED_FILES") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return realOpen(path, flags, mode);
}

mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t)
                                                                      : 0;
}

}  // namespace

extern "C" int openat(int directory, const char* path, int flags, ...) {
    using OpenAt = int (*)(int, const char*, int, ...);
    static const OpenAt realOpenAt = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("NO_UNNAMED_FILES") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if ((flags & O_CREAT) != 0 && refused(path)) return -1;
    return realOpenAt(directory, path, flags, mode);
}

extern "C" int openat64(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openat(directory, path, flags, mode);
}

extern "C" int linkat(int fromDirectory, const char* from, int toDirectory, const char* to,
                      int flags) {
    using LinkAt = int (*)(int, const char*, int, const char*, int);
    static const LinkAt realLinkAt = reinterpret_cast<LinkAt>(dlsym(RTLD_NEXT, "linkat"));
    if ((flags & AT_EMPTY_PATH) != 0 && std::getenv("NO_DESCRIPTOR_LINKS") != nullptr) {
        errno = ENOENT;
        return -1;
    }
    if (*from != '\0' && std::strncmp(from, "/proc/", 6) != 0 &&
        std::getenv("NO_HARD_LINKS") != nullptr) {
        errno = EPERM;
        return -1;
    }
    if (refused(to)) return -1;
    return realLinkAt(fromDirectory, from, toDirectory, to, flags);
}

extern "C" int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
                         unsigned flags) {
    using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned);
    static const RenameAt2 realRenameAt2 =
        reinterpret_cast<RenameAt2>(dlsym(RTLD_NEXT, "renameat2"));
    if ((flags & RENAME_NOREPLACE) != 0 && std::getenv("NO_SAFE_RENAME") != nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (refused(to)) return -1;
    return realRenameAt2(fromDirectory, from, toDirectory, to, flags);
}

extern "C" int close(int descriptor) {
    using Close = int (*)(int);
    static const Close realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    const int flags = fcntl(descriptor, F_GETFL);
    const bool written = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
    const int result = realClose(descriptor);
    if (result == 0 && written && std::getenv("FAILING_CLOSE") != nullptr) {
        errno = EIO;
        return -1;
    }
    return result;
}

extern "C" ssize_t writev(int descriptor, const iovec* vectors, int count) {
    using WriteV = ssize_t (*)(int, const iovec*, int);
    static const WriteV realWriteV = reinterpret_cast<WriteV>(dlsym(RTLD_NEXT, "writev"));
    if (const char* over = std::getenv("SLOW_WRITES_OVER")) {
        size_t total = 0;
        for (int index = 0; index < count; ++index) total += vectors[index].iov_len;
        if (total > std::strtoul(over, nullptr, 10)) usleep(200 * 1000);
    }
    if (const char* beginning = std::getenv("SLOW_WRITES_BEGINNING")) {
        int first = 0;
        while (first < count && vectors[first].iov_len == 0) ++first;
        const size_t length = std::strlen(beginning);
        if (first < count && vectors[first].iov_len >= length &&
            std::memcmp(vectors[first].iov_base, beginning, length) == 0)
            usleep(200 * 1000);
    }
    return realWriteV(descriptor, vectors, count);
}

extern "C" ssize_t read(int descriptor, void* buffer, size_t count) {
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read realRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    static size_t total = 0;
    const char* path = std::getenv("FAILING_READ_PATH");
    const char* after = std::getenv("FAILING_READ_AFTER");
    if (path == nullptr || after == nullptr || !readsFrom(descriptor, path)) {
        return realRead(descriptor, buffer, count);
    }
    const size_t limit = std::strtoul(after, nullptr, 10);
    if (total >= limit) {
        errno = EIO;
        return -1;
    }
    if (count > limit - total) count = limit - total;
    const ssize_t got = realRead(descriptor, buffer, count);
    if (got > 0) total += static_cast<size_t>(got);
    return got;
}

extern "C" int open(const char* path, int flags, ...) {
    static const Open realOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openRefusingUnnamed(realOpen, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    static const Open realOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openRefusingUnnamed(realOpen, path, flags, mode);
}

namespace {

using New = void* (*)(std::size_t);

void* allocate(New realNew, std::size_t size) {
    const char* from = std::getenv("FAILING_ALLOCATION_FROM");
    if (from != nullptr && size >= std::strtoull(from, nullptr, 10)) throw std::bad_alloc();
    return realNew(size);
}

}  // namespace

void* operator new(std::size_t size) {
    static const New realNew = reinterpret_cast<New>(dlsym(RTLD_NEXT, "_Znwm"));
    return allocate(realNew, size);
}

void* operator new[](std::size_t size) {
    static const New realNew = reinterpret_cast<New>(dlsym(RTLD_NEXT, "_Znam"));
    return allocate(realNew, size);
}
