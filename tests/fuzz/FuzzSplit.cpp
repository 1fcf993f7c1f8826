// The files of a split give back every line of the mailbox but its separator lines, each
// with a line end, one file for each non-empty run of lines between separators.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include <boost/filesystem/operations.hpp>

#include "commandline/Options.h"
#include "driver/MailboxSplitter.h"

namespace {

std::multiset<std::string> expectedMessages(std::string_view mailbox) {
    std::multiset<std::string> messages;
    std::string message;
    while (!mailbox.empty()) {
        const std::size_t end = mailbox.find('\n');
        const std::string_view line = mailbox.substr(0, end);
        mailbox.remove_prefix(end == std::string_view::npos ? mailbox.size() : end + 1);
        if (line.substr(0, 5) == "From ") {
            if (!message.empty()) messages.insert(message);
            message.clear();
        } else {
            message.append(line).append("\n");
        }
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

    const int mailbox = memfd_create("mailbox", 0);
    if (mailbox < 0 || write(mailbox, data, size) != static_cast<ssize_t>(size)) std::abort();
    lseek(mailbox, 0, SEEK_SET);
    Options options;
    options.inputFile = "fuzz.mbox";
    options.outputDir = outputDir;
    MailboxSplitter(options).split(mailbox);
    close(mailbox);

    std::multiset<std::string> written;
    for (const auto& entry : boost::filesystem::directory_iterator(outputDir)) {
        if (!std::regex_match(entry.path().filename().string(), fileName)) std::abort();
        written.insert(readWhole(entry.path()));
        boost::filesystem::remove(entry.path());
    }
    if (written != expectedMessages({reinterpret_cast<const char*>(data), size})) std::abort();
    return 0;
}
