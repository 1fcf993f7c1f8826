#pragma once

#include <archive.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Source.h"
#include "input/Compression.h"

/// The mailbox inside a compressed stream, decompressed by libarchive: bzip2, and gzip where
/// the build has no faster inflater.
class ArchiveSource : public Source {
public:
    /// Reads the stream from compressed, which becomes this object's, as format (not none).
    ArchiveSource(std::unique_ptr<Source> compressed, Compression format);
    ~ArchiveSource() override;
    ArchiveSource(const ArchiveSource&) = delete;
    ArchiveSource& operator=(const ArchiveSource&) = delete;

    std::int64_t read(char* buffer, std::size_t size) override;
    std::string errorText() const override { return error_; }
    std::string warning() const override { return warning_; }

    /// The library's name and version, for --version.
    static std::string library();

private:
    static la_ssize_t readCompressed(archive* reader, void* self, const void** buffer);
    bool open();
    void checkTrailer();

    std::unique_ptr<Source> compressed_;
    archive* reader_;
    std::unique_ptr<char[]> block_;
    // The compressed bytes handed to the library, and whether their end was met.
    long long handed_ = 0;
    bool compressedEnded_ = false;
    bool opened_ = false;
    bool ended_ = false;
    std::string error_;
    std::string warning_;
};
