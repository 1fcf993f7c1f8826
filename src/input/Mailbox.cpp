#include "input/Mailbox.h"

#include <optional>
#include <string_view>

#include "input/ArchiveSource.h"
#include "input/Compression.h"
#include "input/CountedSource.h"
#include "input/FastGzip.h"
#include "input/HeldStart.h"
#include "input/ReadAhead.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "platform/InputFile.h"

namespace {

std::unique_ptr<InputFile> openFile(const boost::filesystem::path& path, const std::string& name) {
    auto file = std::make_unique<InputFile>();
    if (!file->open(path)) throw Failure("Could not open file " + name + ": " + file->errorText());
    return file;
}

}  // namespace

Mailbox openMailbox(const Options& options, ProgressCounters& progress) {
    std::unique_ptr<InputFile> file;
    std::string name = "standard input";
    if (options.standardInput) {
        file = std::make_unique<InputFile>();
        file->openStandardInput();
    } else {
        name = FileSystem::nativeText(options.inputFile);
        file = openFile(options.inputFile, name);
    }
    progress.setInputSize(file->regularSize());
    return {name, uncompressed(std::make_unique<CountedSource>(std::move(file), progress))};
}

Mailbox openMailboxFile(const boost::filesystem::path& path, ProgressCounters& progress) {
    const std::string name = FileSystem::nativeText(path);
    std::unique_ptr<InputFile> file = openFile(path, name);
    return {name, uncompressed(std::make_unique<CountedSource>(std::move(file), progress))};
}

std::unique_ptr<Source> uncompressed(std::unique_ptr<Source> raw) {
    auto held = std::make_unique<HeldStart>(std::move(raw));
    std::optional<Compression> format;
    for (std::size_t wanted = 1; !format; ) {
        const std::string_view start = held->peek(wanted);
        format = compressionOf(start, start.size() < wanted);
        wanted = start.size() + 1;
    }
    if (*format == Compression::none) return held;
    std::unique_ptr<Source> compressed = std::move(held);
    std::unique_ptr<Source> inflated;
    if (*format == Compression::gzip) inflated = fastGzip(compressed);
    if (!inflated) inflated = std::make_unique<ArchiveSource>(std::move(compressed), *format);
    return std::make_unique<ReadAhead>(std::move(inflated));
}

std::string compressedFormats() {
    const std::string fast = fastGzipLibrary();
    const std::string gzip = fast.empty() ? "gzip" : "gzip (" + fast + ")";
    return "Reads mailboxes compressed with " + gzip + ", bzip2, xz and zstd (" +
           ArchiveSource::library() + ")";
}
