#include "input/Mailbox.h"

#include <optional>
#include <string_view>

#include "input/Compression.h"
#include "input/CountedSource.h"
#include "input/HeldStart.h"
#include "input/MailStore.h"
#include "input/ReadAhead.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "platform/InputFile.h"
#include "platform/ShownName.h"

namespace {

std::unique_ptr<InputFile> openFile(const boost::filesystem::path& path, const std::string& name) {
    auto file = std::make_unique<InputFile>();
    if (!file->open(path))
        throw Failure("Could not open file " + ShownName::of(name) + ": " + file->errorText());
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
        // Without -r, the one directory -f may name is a bundle: its mailbox alone.
        const boost::filesystem::path path = MailStore::isStore(options.inputFile)
                                                 ? MailStore::bundleMailbox(options.inputFile)
                                                 : options.inputFile;
        name = FileSystem::nativeText(path);
        file = openFile(path, name);
    }
    const std::optional<std::uint64_t> size = file->regularSize();
    progress.setInputSize(size);
    return {name, uncompressed(std::make_unique<CountedSource>(std::move(file), progress),
                               !size.has_value())};
}

std::optional<Mailbox> openMailboxFile(const boost::filesystem::path& path,
                                       ProgressCounters& progress, std::string& refusal) {
    const std::string name = FileSystem::nativeText(path);
    auto file = std::make_unique<InputFile>();
    // The walk listed a file here; what stands here now may be something else.
    switch (file->openInStore(path)) {
        case InputFile::Found::file:
            break;
        case InputFile::Found::link:
            refusal = "link not followed";
            return std::nullopt;
        case InputFile::Found::other:
            refusal = "not a mailbox";
            return std::nullopt;
        case InputFile::Found::failed:
            throw Failure("Could not open file " + ShownName::of(name) + ": " + file->errorText());
    }
    return Mailbox{name, uncompressed(std::make_unique<CountedSource>(std::move(file), progress))};
}

std::unique_ptr<Source> uncompressed(std::unique_ptr<Source> raw, bool pipe) {
    auto held = std::make_unique<HeldStart>(std::move(raw));
    std::optional<Compression> format;
    for (std::size_t wanted = 1; !format;) {
        const std::string_view start = held->peek(wanted);
        format = compressionOf(start, start.size() < wanted);
        wanted = start.size() + 1;
    }
    // A pipe is read on a thread of its own too, so that the splitting never waits for its
    // writer to fill it.
    if (*format == Compression::none) {
        if (pipe) return std::make_unique<ReadAhead>(std::move(held));
        return held;
    }
    return std::make_unique<ReadAhead>(decoderOf(*format, std::move(held)));
}
