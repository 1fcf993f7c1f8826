#include "mail/MessageFile.h"

#include <type_traits>

#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "platform/ShownName.h"

namespace {
constexpr std::size_t bufferCapacity = 64 * 1024;
// Larger runs go to the file from where they are, without a copy.
constexpr std::size_t largestCopied = 16 * 1024;
constexpr std::size_t heldCapacity = 16 * 1024;
// A name as the file functions take it: where paths are bytes already, as it is, without a
// second copy; else converted as Boost converts paths.
template <typename Text>
std::string asName(Text name) {
    if constexpr (std::is_same_v<Text, std::string>) return name;
    else return boost::filesystem::path(name).string();
}

// The last component of a path made as directory / name, as text. Boost's own search costs a
// call per byte of the path, for every message.
std::string fileNameOf(const boost::filesystem::path& path) {
    using Text = boost::filesystem::path::string_type;
    const Text& text = path.native();
    auto start = text.end();
    while (start != text.begin() && start[-1] != '/' &&
           start[-1] != boost::filesystem::path::preferred_separator)
        --start;
    return asName(Text(start, text.end()));
}
}  // namespace

std::string MessageFile::openingFailure(const boost::filesystem::path& path,
                                        const std::string& reason) {
    return "Could not open file " + ShownName::of(FileSystem::nativeText(path)) + ": " + reason;
}

std::string MessageFile::writingFailure(const boost::filesystem::path& path,
                                        const std::string& reason) {
    return "Could not write file " + ShownName::of(FileSystem::nativeText(path)) + ": " + reason;
}

void MessageFile::begin(Directory& directory, std::size_t most, std::vector<char> buffer) {
    beginUndecided(most, std::move(buffer));
    decideDirectory(directory);
}

void MessageFile::beginUndecided(std::size_t most, std::vector<char> buffer) {
    directory_ = nullptr;
    writeFailure_.clear();
    buffer_ = std::move(buffer);
    mostHeld_ = most;
    waiting_ = true;
    holding_ = false;
}

// What waited stays in the buffer: the next write or the name takes it to the file.
void MessageFile::decideDirectory(Directory& directory) {
    directory_ = &directory;
    waiting_ = OutputFile::needsNameFirst(directory);
    holding_ = mostHeld_ > 0 && !waiting_ && buffer_.size() <= mostHeld_;
    // A message held whole is most often small, and its bytes go to another thread.
    buffer_.reserve(holding_ ? heldCapacity : bufferCapacity);
    if (digesting_ && !holding_) hash_.add(buffer_.data(), buffer_.size());
    if (!waiting_ && !holding_) create();
}

// A failure is reported once the message has the name that its path shows.
void MessageFile::create() { created_ = file_.create(*directory_); }

bool MessageFile::place(const boost::filesystem::path& path) {
    path_ = path;
    if (!waiting_) {
        if (!holding_ && !created_) failOpening();
        if (!writeFailure_.empty()) failWriting();
        return true;
    }
    switch (file_.createNamed(*directory_, fileNameOf(path))) {
        case OutputFile::Naming::named:
            break;
        case OutputFile::Naming::nameTaken:
            return false;
        default:
            failOpening();
    }
    waiting_ = false;
    created_ = true;
    return true;
}

// Bytes held whole are digested by the thread that writes them; all others as they come.
void MessageFile::write(const char* data, std::size_t size) {
    size_ += size;
    if (holding_ && buffer_.size() + size > mostHeld_) {
        // Too large to be held whole: the message gets its file here after all.
        holding_ = false;
        if (digesting_) hash_.add(buffer_.data(), buffer_.size());
        create();
        if (!created_ && !path_.empty()) failOpening();
    }
    // Bytes that wait for their directory are digested once it is decided.
    if (digesting_ && !holding_ && directory_) hash_.add(data, size);
    if (waiting_ || holding_ ||
        (size <= largestCopied && buffer_.size() + size <= bufferCapacity)) {
        buffer_.insert(buffer_.end(), data, data + size);
    } else if (created_) {
        writeOut(data, size);
    } else {
        // Nowhere to go: the message ends with the failure to create its file.
        buffer_.clear();
    }
}

void MessageFile::digestHeld() {
    if (!digesting_ || !holding_ || heldDigested_) return;
    hash_.add(buffer_.data(), buffer_.size());
    heldDigested_ = true;
}

void MessageFile::writeHeld() {
    digestHeld();
    holding_ = false;
    create();
    if (!created_) failOpening();
    writeOut(nullptr, 0);
}

bool MessageFile::name(const boost::filesystem::path& path) {
    path_ = path;
    if (!writeFailure_.empty()) failWriting();
    if (!buffer_.empty()) writeOut(nullptr, 0);
    switch (file_.name(fileNameOf(path))) {
        case OutputFile::Naming::named:
            return true;
        case OutputFile::Naming::nameTaken:
            return false;
        case OutputFile::Naming::cannotName:
            failOpening();
        case OutputFile::Naming::writeFailed:
            break;
    }
    failWriting();
}

// What is buffered, then data, in one system call. A failure before the name is known (in a
// long header) is reported once the name is, so that the line names the file.
void MessageFile::writeOut(const char* data, std::size_t size) {
    const OutputFile::Piece pieces[] = {{buffer_.data(), buffer_.size()}, {data, size}};
    if (writeFailure_.empty() && !file_.write(pieces, 2)) {
        if (!path_.empty()) failWriting();
        writeFailure_ = file_.errorText();
        writeError_ = file_.error();
    }
    buffer_.clear();
}

void MessageFile::failOpening() {
    const std::string reason = file_.errorText();
    const bool alone = FileSystem::concernsOneFile(file_.error());
    file_.discard();
    if (alone) throw MessageFailure(openingFailure(path_, reason));
    throw Failure(openingFailure(path_, reason));
}

void MessageFile::failWriting() {
    const std::string reason = writeFailure_.empty() ? file_.errorText() : writeFailure_;
    const bool alone =
        FileSystem::concernsOneFile(writeFailure_.empty() ? file_.error() : writeError_);
    file_.discard();
    if (alone) throw MessageFailure(writingFailure(path_, reason));
    throw Failure(writingFailure(path_, reason));
}
