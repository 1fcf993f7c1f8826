#include "driver/StoreSplitter.h"

#include <string>

#include "driver/MailboxSplitter.h"
#include "input/MailStore.h"
#include "input/Mailbox.h"
#include "mail/FolderTree.h"
#include "platform/Console.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"

void StoreSplitter::split(Directory& outputDir) {
    MailboxSplitter& splitter = splitter_;
    FolderTree folders(outputDir);
    std::size_t skipped = 0;
    std::size_t done = 0;
    MailStore::Visitor visitor;
    visitor.enter = [&](const std::string& key, bool holdsMailbox) {
        folders.enter(key, holdsMailbox);
    };
    visitor.leave = [&](bool again) { folders.leave(again); };
    visitor.skip = [&](const std::string& warning) {
        ++skipped;
        Console::writeError(warning + "\n");
    };
    visitor.mailbox = [&](const boost::filesystem::path& path) {
        Mailbox mailbox = openMailboxFile(path, splitter.progress());
        splitter.progress().setLabel(
            FileSystem::nativeText(path.lexically_relative(options_.inputFile)) + ", " +
            std::to_string(done) + (done == 1 ? " mailbox" : " mailboxes") + " done");
        splitter.splitInto(*mailbox.source, mailbox.name, folders.currentNaming());
        ++done;
    };
    try {
        MailStore::walk(options_.inputFile, visitor);
    } catch (const Failure&) {
        // A message of a mailbox before, still with a writer, may have failed first.
        splitter.finish();
        throw;
    }
    splitter.finish();
    if (skipped > 0) {
        Console::writeError(std::to_string(skipped) + (skipped == 1 ? " file" : " files") +
                            " skipped, as the warnings above say\n");
    }
}
