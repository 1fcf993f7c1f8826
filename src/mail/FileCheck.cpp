#include "mail/FileCheck.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/StoredFile.h"

namespace {
constexpr std::size_t readSize = 64 * 1024;
}  // namespace

bool FileCheck::isDuplicate(const Sha256::Digest& digest) {
    if (!skipDuplicates_) return false;
    const std::lock_guard<std::mutex> guard(lock_);
    return seen_.contains(digest);
}

void FileCheck::settled(const Sha256::Digest& digest, Outcome outcome) {
    if (skipDuplicates_ && outcome != Outcome::duplicate) {
        const std::lock_guard<std::mutex> guard(lock_);
        seen_.insert(digest);
    }
    switch (outcome) {
        case Outcome::written:
            counters_.addMessage();
            break;
        case Outcome::alreadyThere:
            counters_.addAlreadyThere();
            break;
        case Outcome::duplicate:
            counters_.addDuplicate();
            break;
    }
}

bool FileCheck::holds(const Directory& directory, const std::string& name, std::uint64_t size,
                      const Sha256::Digest& digest) {
    StoredFile file;
    if (!file.open(directory, name) || file.size() != size) return false;
    const std::unique_ptr<char[]> buffer = std::make_unique<char[]>(readSize);
    Sha256 hash;
    std::uint64_t total = 0;
    for (;;) {
        const std::ptrdiff_t got = file.read(buffer.get(), readSize);
        if (got < 0) return false;
        if (got == 0) break;
        hash.add(buffer.get(), static_cast<std::size_t>(got));
        total += static_cast<std::uint64_t>(got);
    }
    // A file that grew or shrank while it was read is not the one that was measured.
    return total == size && hash.finish() == digest;
}

bool FileCheck::holdsBytes(const Directory& directory, const std::string& name, const char* data,
                           std::size_t size) {
    StoredFile file;
    if (!file.open(directory, name) || file.size() != size) return false;
    // Most files are small: a buffer of their size, and left unfilled, costs less.
    const std::size_t bufferSize = std::min(readSize, size + 1);
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    std::size_t total = 0;
    for (;;) {
        const std::ptrdiff_t got = file.read(buffer.get(), bufferSize);
        if (got < 0) return false;
        if (got == 0) break;
        const std::size_t length = static_cast<std::size_t>(got);
        // A file that grew while it was read is not the one that was measured.
        if (length > size - total || std::memcmp(buffer.get(), data + total, length) != 0)
            return false;
        total += length;
    }
    return total == size;
}
