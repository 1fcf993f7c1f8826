// Preloaded into the program by the fault tests, to make the system fail where asked:
// - read(2) fails with EIO once FAILING_READ_AFTER bytes have been read from the file
//   FAILING_READ_PATH;
// - with NO_UNNAMED_FILES set, open(2) refuses O_TMPFILE as a file system without it does.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

using Open = int (*)(const char*, int, ...);

int openRefusingUnnamed(Open realOpen, const char* path, int flags, mode_t mode) {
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
