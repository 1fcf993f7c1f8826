#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

InputFile::~InputFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool InputFile::open(const boost::filesystem::path& path) {
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) error_ = std::error_code(errno, std::generic_category());
    return descriptor_ >= 0;
}

// Standard input stays open for the process: the descriptor is a copy.
void InputFile::openStandardInput() { descriptor_ = ::fcntl(0, F_DUPFD_CLOEXEC, 0); }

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
