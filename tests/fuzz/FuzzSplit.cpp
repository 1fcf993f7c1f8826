// The files of a split give back every line of the mailbox but its separator lines, each
// with its line end (a carriage return alone where the mailbox's start says so), one file for each
// non-empty run of lines between separators, with the body lines unbitstuffed when asked; whatever
// the read block's size. The first input byte chooses the block size and the unbitstuffing; the
// rest is the mailbox.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include "core/Options.h"
#include "driver/MailboxSplitter.h"
#include "input/FileSource.h"

namespace {

// The rules, written out plainly.
bool isStuffed(std::string_view line, const Options& options) {
    if (!options.unbitstuff || line.empty() || line[0] != options.unbitstuffChar) return false;
    std::size_t position = 0;
    while (position < line.size() &&
           options.unbitstuffTargets.find(line[position]) != std::string::npos) {
        ++position;
    }
    const std::string_view pattern = options.trailingSpace ? "From " : "From";
    return line.substr(position).substr(0, pattern.size()) == pattern &&
           position + pattern.size() <= line.size();
}

std::multiset<std::string> expectedMessages(std::string_view mailbox, const Options& options) {
    // A carriage return but no line feed in the first 64 KiB: lines end in the carriage return.
    const std::string_view start = mailbox.substr(0, 64 * 1024);
    const char lineEnd =
        start.find('\n') == std::string_view::npos && start.find('\r') != std::string_view::npos
            ? '\r'
            : '\n';
    std::multiset<std::string> messages;
    std::string message;
    bool inHeader = true;
    while (!mailbox.empty()) {
        const std::size_t end = mailbox.find(lineEnd);
        std::string_view line = mailbox.substr(0, end);
        mailbox.remove_prefix(end == std::string_view::npos ? mailbox.size() : end + 1);
        if (line.substr(0, 5) == "From ") {
            if (!message.empty()) messages.insert(message);
            message.clear();
            inHeader = true;
            continue;
        }
        if (!inHeader && isStuffed(line, options)) line.remove_prefix(1);
        if (inHeader && (line.empty() || line == "\r")) inHeader = false;
        message.append(line).append(1, lineEnd);
    }
    if (!message.empty()) messages.insert(message);
    return messages;
}

std::string readWhole(const boost::filesystem::path& path) {
    std::string content;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) std::abort();
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
    std::fclose(file);
    return content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const boost::filesystem::path outputDir = [] {
        std::string pattern =
            (boost::filesystem::temp_directory_path() / "fuzz-split-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return boost::filesystem::path(pattern);
    }();
    static const std::regex fileName("[A-Za-z0-9_]+\\.eml");
    if (size == 0) return 0;

    Options options;
    options.inputFile = "fuzz.mbox";
    options.outputDir = outputDir;
    const std::size_t blockSize = 16 + (data[0] & 0x1f);
    if ((data[0] & 0x20) != 0) options.unbitstuff = true;
    if ((data[0] & 0x40) != 0) {
        options.trailingSpace = false;
        options.unbitstuffChar = ' ';
        options.unbitstuffTargets = " >";
    }
    ++data;
    --size;

    const int descriptor = memfd_create("mailbox", 0);
    if (descriptor < 0 || write(descriptor, data, size) != static_cast<ssize_t>(size)) std::abort();
    lseek(descriptor, 0, SEEK_SET);
    FileSource mailbox(descriptor);
    static Directory directory;
    if (directory.path().empty() && !directory.open(outputDir)) std::abort();
    MailboxSplitter(options, blockSize).split(mailbox, "mailbox", directory);

    std::multiset<std::string> written;
    for (const auto& entry : boost::filesystem::directory_iterator(outputDir)) {
        if (!std::regex_match(entry.path().filename().string(), fileName)) std::abort();
        written.insert(readWhole(entry.path()));
        boost::filesystem::remove(entry.path());
    }
    if (written != expectedMessages({reinterpret_cast<const char*>(data), size}, options))
        std::abort();
    return 0;
}
