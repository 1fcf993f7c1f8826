#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "input/Compression.h"
#include "input/LibarchiveReader.h"
#include "input/Source.h"

/// The mailbox inside a compressed stream, decompressed by libarchive: bzip2, and gzip where
/// the build has no faster inflater.
class ArchiveSource : public Source {
public:
    /// Reads the stream from compressed, which becomes this object's, as format (not none).
    ArchiveSource(std::unique_ptr<Source> compressed, Compression format);

    std::int64_t read(char* buffer, std::size_t size) override;
    std::string errorText() const override { return error_; }
    std::string warning() const override { return warning_; }

    /// The library's name and version, for --version.
    static std::string library();

private:
    bool open();
    void checkTrailer();

    LibarchiveReader reader_;
    bool opened_ = false;
    bool ended_ = false;
    std::string error_;
    std::string warning_;
};
