// Whatever bytes an archive holds, and however they arrive, reading it ends: its entries one
// after the other, or a Failure. Walked as a mail store, folders are entered and left in
// pairs, never above where the walk began, and every folder the tree makes for them lies below
// the output directory, under a name that is neither "." nor "..", one for each mailbox.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <boost/filesystem/operations.hpp>

#include "BytesSource.h"
#include "input/Archive.h"
#include "input/MailStore.h"
#include "mail/FolderTree.h"
#include "platform/Directory.h"
#include "platform/Fatal.h"

namespace {

void readAll(Source& source) {
    char buffer[4096];
    while (source.read(buffer, sizeof buffer) > 0) {
    }
}

// The entries and their bytes, as the archive reader gives them.
void readEntries(std::string_view input, std::size_t pieceSize) {
    Archive archive(uncompressed(std::make_unique<BytesSource>(input, pieceSize)), "fuzz");
    Archive::Entry entry;
    try {
        while (archive.next(entry)) {
            if (entry.kind == Archive::Kind::file) readAll(*archive.data());
        }
    } catch (const Failure&) {
    }
}

// Everything below root is a folder, no link, and no name is "." or "..".
void checkTree(const boost::filesystem::path& root) {
    for (boost::filesystem::recursive_directory_iterator walk(root), end; walk != end; ++walk) {
        const boost::filesystem::file_status status = walk->symlink_status();
        if (!boost::filesystem::is_directory(status)) std::abort();
        const std::string name = walk->path().filename().string();
        if (name.empty() || name == "." || name == "..") std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const boost::filesystem::path work = [] {
        char templ[] = "/tmp/fuzz-archive-XXXXXX";
        if (mkdtemp(templ) == nullptr) std::abort();
        return boost::filesystem::path(templ);
    }();
    if (size < 1) return 0;
    const std::size_t pieceSize = 1 + data[0] % 97;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    readEntries(input, pieceSize);

    const boost::filesystem::path outputDir = work / "out";
    boost::filesystem::create_directory(outputDir);
    Directory directory;
    if (!directory.open(outputDir)) std::abort();
    {
        FolderTree tree(directory);
        Archive archive(uncompressed(std::make_unique<BytesSource>(input, pieceSize)), "fuzz");
        int depth = 0;
        std::set<std::string> mailboxFolders;
        MailStore::Visitor visitor;
        visitor.enter = [&](const std::string& key, bool holdsMailbox) {
            if (key.empty() || key.find('/') != std::string::npos) std::abort();
            ++depth;
            tree.enter(key, holdsMailbox);
        };
        visitor.leave = [&](bool again) {
            if (--depth < 0) std::abort();
            tree.leave(again);
        };
        visitor.open = [](const boost::filesystem::path&, std::string&) -> std::optional<Mailbox> {
            std::abort();
        };
        visitor.mailbox = [&](Mailbox mailbox, const std::string&) {
            const auto naming = tree.currentNaming();
            const auto folder = boost::filesystem::canonical(naming->directory().path());
            if (!mailboxFolders.insert(folder.string()).second) std::abort();
            readAll(*mailbox.source);
        };
        visitor.skip = [](const std::string&) {};
        visitor.lose = [](const std::string&) {};
        try {
            MailStore::walkArchive(archive, visitor);
            if (depth != 0) std::abort();
        } catch (const Failure&) {
        }
    }
    checkTree(outputDir);
    // Nothing beside the output directory.
    for (const auto& entry : boost::filesystem::directory_iterator(work))
        if (entry.path() != outputDir) std::abort();
    boost::filesystem::remove_all(outputDir);
    return 0;
}
