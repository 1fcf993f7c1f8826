#include "platform/InputFile.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>

InputFile::~InputFile() {
    if (descriptor_ >= 0) ::_close(descriptor_);
}

// Binary: text mode would end the mailbox at its first Ctrl-Z byte without an error.
bool InputFile::open(const boost::filesystem::path& path) {
    descriptor_ = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY);
    if (descriptor_ < 0) error_ = std::error_code(errno, std::generic_category());
    return descriptor_ >= 0;
}

std::int64_t InputFile::read(char* buffer, std::size_t size) {
    const int count =
        ::_read(descriptor_, buffer, size > INT_MAX ? INT_MAX : static_cast<unsigned>(size));
    if (count < 0) error_ = std::error_code(errno, std::generic_category());
    return count;
}
