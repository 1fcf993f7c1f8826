#include "driver/StoreSplitter.h"

#include "mail/FolderTree.h"
#include "platform/Console.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"

void StoreSplitter::split(Directory& outputDir) {
    walk([&](const MailStore::Visitor& visitor) { MailStore::walk(options_.inputFile, visitor); },
         outputDir);
}

void StoreSplitter::split(Archive& archive, Directory& outputDir) {
    walk([&](const MailStore::Visitor& visitor) { MailStore::walkArchive(archive, visitor); },
         outputDir);
}

void StoreSplitter::walk(const std::function<void(const MailStore::Visitor&)>& walker,
                         Directory& outputDir) {
    folders_ = std::make_unique<FolderTree>(outputDir);
    splitter_.progress().setStoreCounts(0, 0);
    splitter_.shareFolders(*folders_);
    std::size_t skipped = 0;
    std::size_t lost = 0;
    MailStore::Visitor visitor;
    visitor.enter = [&](const std::string& key, bool holdsMailbox) {
        folders_->enter(key, holdsMailbox);
    };
    visitor.leave = [&](bool again) { folders_->leave(again); };
    visitor.skip = [&](const std::string& warning) {
        ++skipped;
        Console::writeError(warning + "\n");
    };
    visitor.lose = [&](const std::string& warning) {
        ++lost;
        visitor.skip(warning);
    };
    visitor.open = [&](const boost::filesystem::path& path, std::string& refusal) {
        return openMailboxFile(path, splitter_.progress(), refusal);
    };
    visitor.passOver = [&](const boost::filesystem::path& path) { return outputDir.isAt(path); };
    visitor.mailbox = [&](Mailbox mailbox, const std::string& place) {
        splitMailbox(std::move(mailbox), place);
    };
    try {
        walker(visitor);
    } catch (const Failure&) {
        // A message of a mailbox before, still with a writer, may have failed first.
        splitter_.finish();
        throw;
    }
    splitter_.finish();
    splitter_.warnOfCopies();
    if (skipped == 0) return;
    const std::string summary = std::to_string(skipped) + (skipped == 1 ? " file" : " files") +
                                " skipped, as the warnings above say";
    // Mail that may be lost ends the run with status 1, the summary as its line.
    if (lost > 0)
        throw Failure(summary + "; " + std::to_string(lost) + " of them may hold mail");
    Console::writeError(summary + "\n");
}

void StoreSplitter::splitMailbox(Mailbox mailbox, const std::string& place) {
    splitter_.progress().setLabel(place, done_);
    std::shared_ptr<Naming> naming;
    try {
        naming = folders_->currentNaming();
    } catch (const Failure& failure) {
        throw Failure(MailboxSplitter::failurePrefix(mailbox.name) + failure.what());
    }
    splitter_.splitInto(*mailbox.source, mailbox.name, std::move(naming));
    ++done_;
    splitter_.progress().setStoreCounts(done_, folders_->created());
}
