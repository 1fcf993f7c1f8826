/*
 * Turns a path or standard input into a Mailbox: a name and a chain of sources, each owning the
 * one below. The file comes first, then the counter, the held start and, where needed, a decoder
 * and a read-ahead. The counter sits under the decoder, so it sees the bytes still compressed. The
 * openers all end in uncompressed(), which picks the rest of the chain from the first bytes.
 */
#include "input/Mailbox.h"

#include <optional>
#include <string_view>

#include "input/Compression.h"
#include "input/CountedSource.h"
#include "input/FileSource.h"
#include "input/HeldStart.h"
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

// A file that is no regular file (a pipe) is read ahead, whatever it holds.
Mailbox counted(std::string name, std::unique_ptr<InputFile> file, ProgressCounters& progress,
                const std::function<void()>& beforeDecoding = {}) {
    // Asked here because the next line moves file away.
    const bool pipe = !file->regularSize().has_value();
    auto source = std::make_unique<FileSource>(std::move(file));
    return {std::move(name),
            uncompressed(std::make_unique<CountedSource>(std::move(source), progress), pipe,
                         beforeDecoding)};
}

}  // namespace

Mailbox openStandardInput(ProgressCounters& progress) {
    auto file = std::make_unique<InputFile>();
    file->openStandardInput();
    progress.setInputSize(file->regularSize());
    return counted("standard input", std::move(file), progress);
}

Mailbox openMailbox(const boost::filesystem::path& path, ProgressCounters& progress) {
    std::string name = FileSystem::nativeText(path);
    std::unique_ptr<InputFile> file = openFile(path, name);
    progress.setInputSize(file->regularSize());
    return counted(std::move(name), std::move(file), progress);
}

// A link, or something else that is no file, comes back as nothing with refusal set, for the
// caller to warn of; a file that cannot be opened throws. Unlike the other two openers, this one
// leaves the input size in progress alone.
std::optional<Mailbox> openMailboxFile(const boost::filesystem::path& path,
                                       ProgressCounters& progress, std::string& refusal,
                                       const std::function<void()>& beforeDecoding) {
    std::string name = FileSystem::nativeText(path);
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
    return counted(std::move(name), std::move(file), progress, beforeDecoding);
}

std::unique_ptr<Source> uncompressed(std::unique_ptr<Source> raw, bool pipe,
                                     const std::function<void()>& beforeDecoding) {
    auto held = std::make_unique<HeldStart>(std::move(raw));
    std::optional<Compression> format;
    for (std::size_t wanted = 1; !format;) {
        const std::string_view start = held->peek(wanted);
        // Fewer bytes than wanted mean that the input has ended or failed, and compressionOf()
        // must then settle on a format, or the loop would not finish. If peek(1) brings 3 bytes
        // that decide nothing, the next round wants 4; an empty input is already short in the
        // first round.
        format = compressionOf(start, start.size() < wanted);
        wanted = start.size() + 1;
    }
    // A pipe is read on a thread of its own too, so that the splitting never waits for its
    // writer to fill it.
    if (*format == Compression::none) {
        if (pipe) return std::make_unique<ReadAhead>(std::move(held));
        return held;
    }
    // Runs for compressed input only, before the decoder and its read-ahead are made.
    if (beforeDecoding) beforeDecoding();
    return std::make_unique<ReadAhead>(decoderOf(*format, std::move(held)));
}
