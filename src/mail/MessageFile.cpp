#include "mail/MessageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/Fatal.h"

namespace {
constexpr std::size_t bufferCapacity = 64 * 1024;
}

// A file still open here was never completed: an exception is unwinding past it.
MessageFile::~MessageFile() { remove(); }

MessageFile::Creation MessageFile::create(const boost::filesystem::path& path) {
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor_ < 0) return errno == EEXIST ? Creation::nameTaken : Creation::failed;
    path_ = path;
    buffer_.reserve(bufferCapacity);
    return Creation::created;
}

void MessageFile::write(const char* data, std::size_t size) {
    if (buffer_.size() + size > bufferCapacity) flush();
    if (size >= bufferCapacity) {
        writeOut(data, size);
    } else {
        buffer_.insert(buffer_.end(), data, data + size);
    }
}

void MessageFile::close() {
    flush();
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0 && errno != EINTR) failWriting();
}

void MessageFile::remove() {
    if (descriptor_ < 0) return;
    ::close(descriptor_);
    descriptor_ = -1;
    ::unlink(path_.c_str());
}

void MessageFile::flush() {
    writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void MessageFile::writeOut(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            failWriting();
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void MessageFile::failWriting() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    ::unlink(path_.c_str());
    fatal("Could not write file " + path_.string());
}
