#include "mail/MessageFile.h"

#include "platform/Fatal.h"
#include "platform/FileSystem.h"

namespace {
constexpr std::size_t bufferCapacity = 64 * 1024;
// Larger runs go to the file from where they are, without a copy.
constexpr std::size_t largestCopied = 16 * 1024;
}  // namespace

void MessageFile::create(const boost::filesystem::path& directory,
                         const boost::filesystem::path& path) {
    path_ = path;
    if (!file_.create(directory)) fatal("Could not open file " + FileSystem::nativeText(path));
    buffer_.reserve(bufferCapacity);
}

void MessageFile::write(const char* data, std::size_t size) {
    if (size <= largestCopied && buffer_.size() + size <= bufferCapacity) {
        buffer_.insert(buffer_.end(), data, data + size);
    } else {
        writeOut(data, size);
    }
}

bool MessageFile::name(const boost::filesystem::path& path) {
    path_ = path;
    if (!buffer_.empty()) writeOut(nullptr, 0);
    switch (file_.name(path)) {
        case OutputFile::Naming::named:
            return true;
        case OutputFile::Naming::nameTaken:
            return false;
        case OutputFile::Naming::cannotName:
            fatal("Could not open file " + FileSystem::nativeText(path));
        case OutputFile::Naming::writeFailed:
            break;
    }
    failWriting();
}

// What is buffered, then data, in one system call.
void MessageFile::writeOut(const char* data, std::size_t size) {
    const OutputFile::Piece pieces[] = {{buffer_.data(), buffer_.size()}, {data, size}};
    if (!file_.write(pieces, 2)) failWriting();
    buffer_.clear();
}

void MessageFile::failWriting() {
    const std::string reason = file_.errorText();
    file_.discard();
    fatal("Could not write file " + FileSystem::nativeText(path_) + ": " + reason);
}
